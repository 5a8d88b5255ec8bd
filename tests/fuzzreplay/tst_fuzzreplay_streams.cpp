// Replays the stream readers' fuzz corpus through the fuzz target's own entry
// point, so every build checks that no saved input crashes or trips a check.

#include "fuzz/fuzz_streams.cpp"

#include "support/CorpusReplay.h"

class TestFuzzReplayStreams : public QObject {
    Q_OBJECT

private slots:
    void replay_data() { AddCorpusRows(QFINDTESTDATA("../../fuzz/corpus/streams")); }
    void replay() { ReplayCorpusRow(LLVMFuzzerTestOneInput); }
};

QTEST_GUILESS_MAIN(TestFuzzReplayStreams)
#include "tst_fuzzreplay_streams.moc"
