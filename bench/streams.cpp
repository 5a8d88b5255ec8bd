// Throughput of the scrambling transform against memcpy, and of ToQString on
// short ASCII strings against QString::fromUtf8 alone. The ratios are printed
// at the end. LK_BENCH_QUICK=1 uses small inputs for a short CI run.

#include "QuickRun.h"
#include "store/MemStream.h"
#include "store/ToQString.h"

#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::QuickRun;

// 1 MiB for a quick run, otherwise 10 MiB. The transforms call this once to make their input and
// again to count the bytes processed, so it has to give the same answer for the whole run.
std::size_t BufferSize()
{
    return QuickRun() ? (1u << 20) : (10u << 20);
}

std::size_t StringCount()
{
    return QuickRun() ? 100000 : 1000000;
}

// Because 131 is odd, the low byte takes each of its 256 values once in every 256 positions,
// starting 7, 138, 13.
std::vector<char> PatternBytes(std::size_t i_size)
{
    std::vector<char> bytes(i_size);
    for (std::size_t p = 0; p < i_size; ++p)
        bytes[p] = char((p * 131 + 7) & 0xFF);
    return bytes;
}

// Both callers pass a temporary vector that dies at the end of their statement, so the returned
// stream has to hold the bytes itself.
MemStream StreamOf(const std::vector<char>& i_bytes)
{
    MemStream stream;
    stream.WriteBuffer(i_bytes.data(), static_cast<unsigned long>(i_bytes.size()));
    return stream;
}

// Short ASCII strings like user names and file names of a share list.
const std::vector<std::string>& ShortAsciiStrings()
{
    // Made once, on the first call, and then shared. Both string benchmarks call this before their
    // timed loop, so building the list is not measured and both convert the same strings.
    static const std::vector<std::string> strings = [] {
        std::vector<std::string> made;
        made.reserve(StringCount());
        // The prefixes rotate and the number keeps every string distinct: "user_0", "Track 1",
        // "folder-name-2", "user_3".
        for (std::size_t n = 0; n < StringCount(); ++n)
            made.push_back((n % 3 == 0 ? "user_" : n % 3 == 1 ? "Track " : "folder-name-") + std::to_string(n));
        return made;
    }();
    return strings;
}

void BM_Memcpy(benchmark::State& io_state)
{
    const std::vector<char> source = PatternBytes(BufferSize());
    std::vector<char> target(source.size());
    for (auto _ : io_state) {
        std::memcpy(target.data(), source.data(), source.size());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    io_state.SetBytesProcessed(int64_t(io_state.iterations()) * int64_t(source.size()));
}

void BM_Obfuscate(benchmark::State& io_state)
{
    const MemStream plain = StreamOf(PatternBytes(BufferSize()));
    for (auto _ : io_state) {
        // The new buffer is part of the measured time, whereas BM_Memcpy reuses one target.
        MemStream frame = plain; // shares the bytes; Obfuscate gives frame a new buffer
        frame.Obfuscate();
        benchmark::DoNotOptimize(frame.GetBuffer());
    }
    io_state.SetBytesProcessed(int64_t(io_state.iterations()) * int64_t(BufferSize()));
}

void BM_Deobfuscate(benchmark::State& io_state)
{
    const MemStream scrambled = StreamOf(PatternBytes(BufferSize()));
    for (auto _ : io_state) {
        // A fresh copy per iteration, so that each one starts from the same bytes.
        MemStream frame = scrambled;
        frame.Deobfuscate(0x9ABCDEF0u);
        benchmark::DoNotOptimize(frame.GetBuffer());
    }
    io_state.SetBytesProcessed(int64_t(io_state.iterations()) * int64_t(BufferSize()));
}

void BM_FromUtf8(benchmark::State& io_state)
{
    const std::vector<std::string>& strings = ShortAsciiStrings();
    // One iteration converts the whole list, so the items processed are iterations times strings.
    // Destroying each QString is timed too, here and in BM_ToQString alike.
    for (auto _ : io_state) {
        for (const std::string& bytes : strings) {
            QString text = QString::fromUtf8(bytes.data(), int(bytes.size()));
            benchmark::DoNotOptimize(text);
        }
    }
    io_state.SetItemsProcessed(int64_t(io_state.iterations()) * int64_t(strings.size()));
}

void BM_ToQString(benchmark::State& io_state)
{
    const std::vector<std::string>& strings = ShortAsciiStrings();
    for (auto _ : io_state) {
        for (const std::string& bytes : strings) {
            QString text = ToQString(bytes);
            benchmark::DoNotOptimize(text);
        }
    }
    io_state.SetItemsProcessed(int64_t(io_state.iterations()) * int64_t(strings.size()));
}

// Remembers each benchmark's rate so the ratios can be printed after the run.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& i_runs) override
    {
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(i_runs);
        for (const Run& run : i_runs) {
            // Aggregates such as mean and median are skipped, as are failed runs. With
            // repetitions, the last one overwrites the earlier rates.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // The bare registered name, without suffixes such as a minimum time, so that it
            // matches the names given to Ratio.
            const std::string name = run.run_name.function_name;
            // Each benchmark here sets just one of these counters, so one rate per name is enough.
            // The library has already divided them by the time.
            for (const char* counter : {"bytes_per_second", "items_per_second"}) {
                const auto found = run.counters.find(counter);
                if (found != run.counters.end())
                    m_rates[name] = found->second.value;
            }
        }
    }

    // Returns 0 when either rate is absent, for example because a filter left that benchmark out,
    // or when the baseline is not positive.
    double Ratio(const std::string& i_name, const std::string& i_baseline) const
    {
        const auto rate = m_rates.find(i_name);
        const auto baseline = m_rates.find(i_baseline);
        if (rate == m_rates.end() || baseline == m_rates.end() || baseline->second <= 0)
            return 0;
        return rate->second / baseline->second;
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    // These names are the keys that the Ratio calls below look up, so a rename has to be made in
    // both places.
    benchmark::RegisterBenchmark("BM_Memcpy", BM_Memcpy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Obfuscate", BM_Obfuscate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Deobfuscate", BM_Deobfuscate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_FromUtf8", BM_FromUtf8)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ToQString", BM_ToQString)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; whatever remains is reported and ends the
    // run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("buffer %zu bytes, %zu strings\n", BufferSize(), StringCount());
    std::printf("Obfuscate / memcpy throughput: %.2f (target >= 0.33)\n", reporter.Ratio("BM_Obfuscate", "BM_Memcpy"));
    std::printf("Deobfuscate / memcpy throughput: %.2f (target >= 0.33)\n",
                reporter.Ratio("BM_Deobfuscate", "BM_Memcpy"));
    // The operands are swapped because time is the inverse of rate: 20 M strings/s for fromUtf8
    // against 10 M/s for ToQString gives 2.00, twice the time.
    const double stringRatio = reporter.Ratio("BM_FromUtf8", "BM_ToQString");
    std::printf("ToQString time / QString::fromUtf8 time: %.2f (target <= 2.00)\n", stringRatio);
    // The targets are only printed; missing one does not change the exit code.
    return 0;
}
