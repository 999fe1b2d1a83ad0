// What a reminder tells, at scale: the due items and the body over 100,000 entries (a tenth of them
// count-up days, half of those lunar), the work done once the window has first been shown.
#include "mock/MockClock.h"
#include "records/Records.h"
#include "reminder/DueList.h"

#include <benchmark/benchmark.h>

namespace memvela {
namespace {

constexpr int kEntries = 100000;
const Date kToday = *MakeDate(2026, 12, 13);

struct Fixture {
    MockClock clock{kToday};
    Records records{QStringLiteral("unused"), clock};
    Fixture()
    {
        for (int i = 0; i < kEntries; ++i) {
            const bool countUp = i % 10 == 9;
            const bool lunar = i % 2 == 1;
            const int month = 1 + i % 12;
            const int day = 1 + (i / 12) % 28;
            const int year = 1950 + i % 70;
            const QString date =
                QString::number(year) + u'-' + QString::number(month) + u'-' + QString::number(day);
            records.ParseRecordLine(QString::number(countUp ? 10 : 1 + i % 3) + QStringLiteral(",名字") +
                                    QString::number(i) + u',' + QString::number(year) + u',' +
                                    QString::number(month) + u',' + QString::number(day) + u',' +
                                    (lunar ? u'0' : u'1') + u',' + date + u',' + date);
        }
        records.RefreshAll();
    }
};

void BM_DueItems(benchmark::State& state)
{
    static Fixture fixture;
    size_t due = 0;
    for (auto _ : state) {
        const auto items = DueItems(fixture.records, kToday, int(state.range(0)));
        due = items.size();
        benchmark::DoNotOptimize(ReminderBody(items));
    }
    state.counters["due"] = double(due);
}
BENCHMARK(BM_DueItems)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace memvela

BENCHMARK_MAIN();
