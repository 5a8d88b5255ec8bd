// Replays the peer frames fuzz corpus through the fuzz target's own entry point,
// so every build checks that no saved input crashes or trips a check.

#include "fuzz/fuzz_peer_frames.cpp"

#include "support/CorpusReplay.h"

class TestFuzzReplayPeerFrames : public QObject {
    Q_OBJECT

private slots:
    void replay_data() { AddCorpusRows(QFINDTESTDATA("../../fuzz/corpus/peer_frames")); }
    void replay() { ReplayCorpusRow(LLVMFuzzerTestOneInput); }
};

QTEST_GUILESS_MAIN(TestFuzzReplayPeerFrames)
#include "tst_fuzzreplay_peer_frames.moc"
