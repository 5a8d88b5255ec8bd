// Replays the server frames' fuzz corpus through the fuzz target's own entry
// point, so every build checks that no saved input crashes or trips a check.

#include "fuzz/fuzz_server_frames.cpp"

#include "support/CorpusReplay.h"

class TestFuzzReplayServer : public QObject {
    Q_OBJECT

private slots:
    void replay_data() { AddCorpusRows(QFINDTESTDATA("../../fuzz/corpus/server_frames")); }
    void replay() { ReplayCorpusRow(LLVMFuzzerTestOneInput); }
};

QTEST_GUILESS_MAIN(TestFuzzReplayServer)
#include "tst_fuzzreplay_server.moc"
