// Replays the snapshot loader's fuzz corpus through the fuzz target's own
// entry point, so every build checks that no saved input crashes, changes the
// store on failure, or loses shape when dumped and loaded again.

#include "fuzz/fuzz_snapshot.cpp"

#include "support/CorpusReplay.h"

class TestFuzzReplaySnapshot : public QObject {
    Q_OBJECT

private slots:
    void replay_data() { AddCorpusRows(QFINDTESTDATA("../../fuzz/corpus/snapshot")); }
    void replay() { ReplayCorpusRow(LLVMFuzzerTestOneInput); }
    void cleanupTestCase() { d.Reset(); }
};

QTEST_GUILESS_MAIN(TestFuzzReplaySnapshot)
#include "tst_fuzzreplay_snapshot.moc"
