// Replays the peer messages fuzz corpus through the fuzz target's own entry point,
// so every build checks that no saved input crashes or trips a check.

#include "fuzz/fuzz_peer_messages.cpp"

#include "support/CorpusReplay.h"

class TestFuzzReplayPeerMessages : public QObject {
    Q_OBJECT

private slots:
    void replay_data() { AddCorpusRows(QFINDTESTDATA("../../fuzz/corpus/peer_messages")); }
    void replay() { ReplayCorpusRow(LLVMFuzzerTestOneInput); }
};

QTEST_GUILESS_MAIN(TestFuzzReplayPeerMessages)
#include "tst_fuzzreplay_peer_messages.moc"
