// Following a data file that another program replaces: the time from the rename to the window's list
// showing the new version (the watch's settle time included), the reread with its merge done at once,
// and the share of the user-interface thread when it runs on another, at 1,000 and 100,000 entries;
// the look for conflict copies in a folder of 20,000 other files.
#include "mock/MockClock.h"
#include "records/GbkText.h"
#include "ui/listview/SysListView32.h"
#include "ui/main/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace memvela;

QByteArray fileOf(int entries, int variant)
{
    QString text;
    text.reserve(entries * 40);
    for (int i = 0; i < entries; ++i)
        text += QStringLiteral("%1,纪念日%2,2000,%3,%4,1,2000-1-1,2000-1-1\r\n")
                    .arg(1 + i % 3)
                    .arg(i)
                    .arg(1 + i % 12)
                    .arg(1 + i % 28);
    // Each version holds one entry more than the last: what a version lacks is no deletion, so versions
    // that only drop entries would be saved back by the window.
    for (int k = 1; k <= variant; ++k)
        text += QStringLiteral("1,新的一项%1,2000,6,1,1,2000-6-1,2000-1-1\r\n").arg(k);
    return GbkText().Encode(text);
}

void replaceByRename(const QString& path, const QByteArray& bytes)
{
    const QString temp = path + QStringLiteral(".incoming");
    QFile f(temp);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    std::rename(QFile::encodeName(temp), QFile::encodeName(path));
}

struct Window {
    explicit Window(int entries)
    {
        const QString path = dir.filePath(QStringLiteral("数据.txt"));
        replaceByRename(path, fileOf(entries, 0));
        frmMain::Options options;
        options.dataFilePath = path;
        options.settingsPath = dir.filePath(QStringLiteral("settings.ini"));
        options.lockFilePath = dir.filePath(QStringLiteral("lock"));
        options.clock = &clock;
        options.releaseUrl = QStringLiteral("http://127.0.0.1:1/");
        options.quitOnClose = false;
        window = std::make_unique<frmMain>(options);
        window->Load();
        window->show();
        QApplication::processEvents();
    }
    QString path() const { return dir.filePath(QStringLiteral("数据.txt")); }

    QTemporaryDir dir;
    MockClock clock{*MakeDate(2026, 12, 13)};
    std::unique_ptr<frmMain> window;
};

void RenameToShown(benchmark::State& state)
{
    const int entries = int(state.range(0));
    Window w(entries);
    int variant = 0;
    for (auto _ : state) {
        ++variant;
        const int want = entries + variant;
        const QByteArray version = fileOf(entries, variant);
        QElapsedTimer clock;
        clock.start();
        replaceByRename(w.path(), version);
        while (w.window->lv().ItemCount() != want && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(RenameToShown)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Each round another program renames a new version over the file (untimed), then look() runs.
template <class Look> void lookAfterEachRename(benchmark::State& state, Look look)
{
    const int entries = int(state.range(0));
    Window w(entries);
    Records& records = w.window->records();
    int variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++variant;
        replaceByRename(w.path(), fileOf(entries, variant));
        state.ResumeTiming();
        look(state, records);
    }
}

// What the look costs on the user-interface thread once the file is known to have changed: read, hash,
// parse, merge with the window's list, refresh and sort; the list's repaint is ShowList's benchmark.
void RereadAndMerge(benchmark::State& state)
{
    lookAfterEachRename(state, [](benchmark::State&, Records& records) { records.FollowDataFile(); });
}
BENCHMARK(RereadAndMerge)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

// What stays on the user-interface thread when the look runs on another one, as it does for a long list:
// the snapshot before, and taking the merged list in after (refresh and sort included).
void ThreadShareOfALook(benchmark::State& state)
{
    lookAfterEachRename(state, [](benchmark::State& state, Records& records) {
        const std::shared_ptr<Records::FollowJob> job = records.PrepareFollow();
        state.PauseTiming();
        Records::RunFollow(*job);
        state.ResumeTiming();
        records.ApplyFollow(*job);
    });
}
BENCHMARK(ThreadShareOfALook)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

// A look for conflict copies in a folder of many other files, one copy among them: the worker's listing
// and reading, and what the window's thread does with the result.
void CopiesInABusyFolder(benchmark::State& state)
{
    Window w(1000);
    for (int i = 0; i < int(state.range(0)); ++i) {
        QFile f(w.dir.filePath(QStringLiteral("photo-%1.jpg").arg(i)));
        f.open(QIODevice::WriteOnly);
    }
    Records& records = w.window->records();
    double worker = 0;
    for (auto _ : state) {
        state.PauseTiming();
        replaceByRename(w.dir.filePath(QStringLiteral("数据.sync-conflict-20261213-101010-ABCDEF1.txt")),
                        fileOf(1000, 1));
        const std::shared_ptr<Records::CopiesJob> job = records.PrepareCopies();
        QElapsedTimer clock;
        clock.start();
        Records::RunCopies(*job);
        worker += double(clock.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
        records.ApplyCopies(*job);
    }
    state.counters["worker_ms"] = benchmark::Counter(worker / double(state.iterations()));
}
BENCHMARK(CopiesInABusyFolder)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
