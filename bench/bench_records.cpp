// Records at scale: load, refresh, sort and save of a data file with mixed entries (half of them lunar,
// half of those in a leap month; every next date stale) at 10,000, 100,000 and 1,000,000 entries, how the
// time grows from one size to the next, and the peak memory of the process; the
// command line's read and list of 10,000 and 100,000 entries.
#include "mock/MockClock.h"
#include "exchange/ListRows.h"
#include "records/Records.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace memvela {
namespace {

constexpr int kEntries = 100000;
const Date kToday = *MakeDate(2024, 3, 1);

QByteArray makeDataFile(int entries = kEntries)
{
    GbkText codec;
    static const char* const names[] = {"妈妈的生日", "结婚纪念日", "中秋节",
                                        "除夕",       "小明生日🎂",  "Anniversary"};
    QString text;
    for (int i = 0; i < entries; ++i) {
        const bool countUp = i % 10 == 9;
        const bool lunar = !countUp && i % 2 == 0;
        // Months 3, 7 and 11: some years repeat them as their leap month.
        const QChar calendar = !lunar ? u'1' : i % 4 == 2 ? u'2' : u'0';
        const int month = 1 + i % 12;
        // Lunar days up to 30, some of them missing in the coming years; Gregorian up to 29.
        const int day = lunar ? 1 + (i / 12) % 30 : 1 + (i / 12) % 29;
        const int year = 1950 + i % 70;
        const QString date =
            QString::number(year) + u'-' + QString::number(month) + u'-' + QString::number(std::min(day, 28));
        text += QString::number(countUp ? 10 : 1 + i % 3) + u',' + QString::fromUtf8(names[i % 6]) +
                QString::number(i) + u',' + QString::number(year) + u',' + QString::number(month) + u',' +
                QString::number(day) + u',' + calendar + u',' + date + u',' +
                (countUp ? date : QStringLiteral("2013-5-1")) + QStringLiteral("\r\n");
    }
    return codec.Encode(text);
}

struct Fixture {
    explicit Fixture(int entries = kEntries)
        : bytes(makeDataFile(entries)), path(dir.filePath(Records::DataFileName()))
    {
    }
    void reset() const
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
};

const Fixture& fixture()
{
    static const Fixture f;
    return f;
}

void reportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["file_MiB"] = double(fixture().bytes.size()) / (1024.0 * 1024.0);
}

// The whole path of a start-up: LoadData reads, refreshes (every next date is stale), sorts and saves.
void BM_LoadRefreshSortSave(benchmark::State& state)
{
    const Fixture& f = fixture();
    MockClock clock(kToday);
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        auto records = std::make_unique<Records>(f.path, clock);
        state.ResumeTiming();
        if (!records->LoadData() || !records->LoadSaveError().isEmpty() || !records->CountdownItems().Count())
            state.SkipWithError("load failed");
        state.PauseTiming();
        records.reset();
        state.ResumeTiming();
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_LoadRefreshSortSave)->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts one by one, on the same entries; the argument switches the short-month rule on.
void BM_Parts(benchmark::State& state)
{
    const Fixture& f = fixture();
    MockClock clock(kToday);
    double load = 0, refresh = 0, save = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        Records records(f.path, clock);
        records.SetShortMonthRule(state.range(0) != 0);
        // Parse only: no refresh, no save.
        QFile file(f.path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        GbkText codec;
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const QString text = codec.Decode(bytes);
        for (const QStringView line : QStringView(text).tokenize(u"\r\n"))
            records.ParseRecordLine(line.toString());
        const auto t1 = std::chrono::steady_clock::now();
        records.RefreshAll();
        const auto t2 = std::chrono::steady_clock::now();
        records.SaveData();
        const auto t3 = std::chrono::steady_clock::now();
        load += std::chrono::duration<double, std::milli>(t1 - t0).count();
        refresh += std::chrono::duration<double, std::milli>(t2 - t1).count();
        save += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    const double n = double(state.iterations());
    state.counters["decode_parse_ms"] = load / n;
    state.counters["refresh_sort_ms"] = refresh / n;
    state.counters["save_ms"] = save / n;
    reportPeakMemory(state);
}
BENCHMARK(BM_Parts)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);

// Mean milliseconds of one load+refresh+sort+save, by number of entries.
std::map<int, double>& scaleTimes()
{
    static std::map<int, double> times;
    return times;
}

void BM_Scale(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const Fixture f(entries);
    MockClock clock(kToday);
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        auto records = std::make_unique<Records>(f.path, clock);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        if (!records->LoadData() || !records->LoadSaveError().isEmpty() || !records->CountdownItems().Count())
            state.SkipWithError("load failed");
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        records.reset();
        // Every size starts as a fresh process does, with no freed memory to take up again: otherwise
        // the small sizes reuse the last round's pages while the large ones, whose memory went back to
        // the system, pay for fresh pages.
        malloc_trim(0);
        state.ResumeTiming();
    }
    const double mean = total / double(state.iterations());
    scaleTimes()[entries] = mean;
    state.counters["ns_per_entry"] = mean * 1e6 / entries;
}
BENCHMARK(BM_Scale)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// What `--list` does with a data file: read it in memory only (every next date stale, so each is searched
// again, and sorted), then the rows of every countdown entry as one text.
void BM_ReadAndListLines(benchmark::State& state)
{
    const int entries = int(state.range(0));
    const Fixture f(entries);
    f.reset();
    MockClock clock(kToday);
    double read = 0, lines = 0;
    for (auto _ : state) {
        Records records(f.path, clock);
        const auto t0 = std::chrono::steady_clock::now();
        if (!records.ReadData())
            state.SkipWithError("read failed");
        const auto t1 = std::chrono::steady_clock::now();
        const QString text = ListLines(records, 0, true, std::nullopt, true);
        benchmark::DoNotOptimize(text.size());
        const auto t2 = std::chrono::steady_clock::now();
        read += std::chrono::duration<double, std::milli>(t1 - t0).count();
        lines += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["read_ns_per_entry"] = read * 1e6 / n / entries;
    state.counters["lines_ns_per_entry"] = lines * 1e6 / n / entries;
}
BENCHMARK(BM_ReadAndListLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace memvela

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Linear growth is 10x per 10x entries; the target allows 11x.
    const auto& times = memvela::scaleTimes();
    for (auto it = times.begin(); it != times.end() && std::next(it) != times.end(); ++it) {
        const auto next = std::next(it);
        std::printf("load+refresh+sort+save %d -> %d entries: %.2fx the time (target <= %.1fx)\n", it->first,
                    next->first, next->second / it->second, 1.1 * next->first / it->first);
    }
    return 0;
}
