// Records at scale: load, refresh, sort and save of a data file with 100,000 mixed entries (half of
// them lunar, half of those in a leap month; every next date stale), and the peak memory of the process.
#include "mock/MockClock.h"
#include "records/Records.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace memvela {
namespace {

constexpr int kEntries = 100000;
const Date kToday = *MakeDate(2024, 3, 1);

QByteArray makeDataFile()
{
    GbkText codec;
    static const char* const names[] = {"妈妈的生日", "结婚纪念日", "中秋节",
                                        "除夕",       "小明生日🎂",  "Anniversary"};
    QString text;
    for (int i = 0; i < kEntries; ++i) {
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
    Fixture() : bytes(makeDataFile()), path(dir.filePath(Records::DataFileName())) {}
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
        if (!records->LoadData() || !records->LoadSaveError().isEmpty() || !records->CountdownItems.Count())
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

} // namespace
} // namespace memvela

BENCHMARK_MAIN();
