// The MP3 survey of a 10 MB file (LK_BENCH_QUICK=1: 1 MB) of constant-rate
// frames with random audio bytes, against a plain sequential read of the
// same file in the same block size, both from a warm page cache. Prints the
// survey's speed as a share of the plain read's (target >= 0.5).

#include "BestOf.h"
#include "QuickRun.h"
#include "shares/Mp3Survey.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

QString filePath;

// 128 kbit/s MPEG-1 Layer III frames at 44.1 kHz with random payloads.
QByteArray Frames(qint64 i_bytes)
{
    std::mt19937 random(3);
    QByteArray bytes;
    bytes.reserve(int(i_bytes + 1000));
    while (bytes.size() < i_bytes) {
        bytes += QByteArray("\xFF\xFB\x90\x64", 4);
        for (int at = 4; at < 417; ++at)
            bytes += char(random());
    }
    return bytes;
}

void PlainRead()
{
    const int fd = open(QFile::encodeName(filePath).constData(), O_RDONLY);
    std::vector<char> block(65536);
    long long sum = 0;
    for (ssize_t got; (got = read(fd, block.data(), block.size())) > 0;)
        sum += block[size_t(got) - 1];
    close(fd);
    benchmark::DoNotOptimize(sum);
}

void Survey()
{
    Mp3Summary summary;
    if (!SurveyMp3(filePath, [] { return false; }, summary) || summary.m_bitrate != 128 || summary.m_isVBR)
        std::fprintf(stderr, "unexpected survey result\n");
}

void Read(benchmark::State& io_state)
{
    for (auto _ : io_state)
        PlainRead();
}

void SurveyFile(benchmark::State& io_state)
{
    for (auto _ : io_state)
        Survey();
}

BENCHMARK(Read)->Unit(benchmark::kMillisecond);
BENCHMARK(SurveyFile)->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    filePath = dir.filePath("frames.mp3");
    QFile file(filePath);
    const qint64 size = bench::QuickRun() ? 1000000 : 10000000;
    if (!file.open(QIODevice::WriteOnly) || file.write(Frames(size)) < size)
        return 1;
    file.close();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double read = bench::BestOf(20, PlainRead);
    const double survey = bench::BestOf(20, Survey);
    std::printf("%lld-byte file: plain read best %.2f ms, survey best %.2f ms: survey at %.2f of the read's speed "
                "(target >= 0.5)\n",
                size, read, survey, read / survey);
    return 0;
}
