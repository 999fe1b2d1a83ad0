// The kinds of date at scale: a refresh of 100,000 entries that are one-time (half of them lunar), without
// a year, or by rule (除夕, solar terms, weekdays), first with every next date to find and then as the
// minute timer's day change finds them (one-time days are looked up at every refresh).
#include "mock/MockClock.h"
#include "records/Records.h"

#include <benchmark/benchmark.h>

namespace memvela {
namespace {

constexpr int kEntries = 100000;

void fill(Records& records)
{
    static const char* const lines[] = {
        "103,考试,2027,6,7,1,2027-6-7,2013-5-1",   "101,满月,2025,%1,%2,0,2025-3-1,2013-5-1",
        "1,生日,0,%1,%2,1,2000-1-1,2013-5-1",      "1,农历生日,0,%1,%2,0,2000-1-1,2013-5-1",
        "3,除夕,-1,12,29,0,2000-2-4,2013-5-1",     "3,节气,-2,%1,5,1,2000-4-4,2013-5-1",
        "3,母亲节,-120,5,11,1,2000-5-14,2013-5-1", "102,过去,2024,%1,%2,1,2024-1-1,2013-5-1",
    };
    for (int i = 0; i < kEntries; ++i) {
        const int month = 1 + i % 12;
        const int day = 1 + (i / 12) % 28;
        const QString line = QString::fromUtf8(lines[i % 8])
                                 .replace(QLatin1String("%1"), QString::number(month))
                                 .replace(QLatin1String("%2"), QString::number(day));
        if (!records.ParseRecordLine(line))
            std::abort();
    }
}

void BM_RefreshEveryKind(benchmark::State& state)
{
    MockClock clock(*MakeDate(2026, 3, 1));
    for (auto _ : state) {
        state.PauseTiming();
        Records records("unused", clock);
        fill(records);
        state.ResumeTiming();
        records.RefreshAll(); // every next date stale: all found
        benchmark::DoNotOptimize(records.CountdownItems().Count());
    }
}
BENCHMARK(BM_RefreshEveryKind)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DayChangeRefreshEveryKind(benchmark::State& state)
{
    MockClock clock(*MakeDate(2026, 3, 1));
    Records records("unused", clock);
    fill(records);
    records.RefreshAll();
    int day = 0;
    for (auto _ : state) {
        clock.Set(AddDays(*MakeDate(2026, 3, 2), day++ % 300));
        records.RefreshAll();
        benchmark::DoNotOptimize(records.CountdownItems().Count());
    }
}
BENCHMARK(BM_DayChangeRefreshEveryKind)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace memvela

BENCHMARK_MAIN();
