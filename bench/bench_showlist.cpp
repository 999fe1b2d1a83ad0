// ShowList of the main window with 10,000 and 100,000 countdown entries (the list is shown afresh on every
// change), the repaint included.
#include "mock/MockClock.h"
#include "ui/listview/SysListView32.h"
#include "ui/main/frmMain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace memvela;

// Builds a real main window in a temporary folder, swaps the countdown entries Load gave it for
// exactly the argument's number of generated ones, then times ShowList together with the events it
// queues.
void ShowList(benchmark::State& state)
{
    const int entries = int(state.range(0));
    QTemporaryDir dir;
    MockClock clock(*MakeDate(2026, 12, 13));
    frmMain::Options options;
    options.dataFilePath = dir.filePath(QStringLiteral("数据.txt"));
    options.settingsPath = dir.filePath(QStringLiteral("settings.ini"));
    options.lockFilePath = dir.filePath(QStringLiteral("lock"));
    options.clock = &clock;
    options.releaseUrl = QStringLiteral("http://127.0.0.1:1/");
    options.quitOnClose = false;
    frmMain window(options);
    window.Load();
    window.show();
    Records& records = window.records();
    // The pointers are gathered first and removed in one call, so the loop never walks a list
    // while it is being changed.
    std::vector<const clsInfoDate*> seed;
    for (int i = 0; i < records.CountdownItems().Count(); ++i)
        seed.push_back(records.CountdownItems().ItemAt(i).get());
    records.RemoveEntries(seed);
    std::vector<std::shared_ptr<clsInfoDate>> added;
    for (int i = 0; i < entries; ++i) {
        auto r = std::make_shared<clsInfoDate>();
        r->Tip = QStringLiteral("纪念日 %1").arg(i);
        r->DateType = 1 + i % 3;
        r->tYear = 2000;
        r->tMonth = int16_t(1 + i % 12);
        // Days stay within 1..28, so MakeDate(2000, month, day) exists in every month and the
        // dereference below holds.
        r->tDay = int16_t(1 + i % 28);
        r->isGL = 1;
        r->GLDate = *MakeDate(2000, r->tMonth, r->tDay);
        r->NextGLDate = kZeroDate;
        added.push_back(std::move(r));
    }
    records.AddEntries(added);
    for (auto _ : state) {
        window.ShowList();
        QApplication::processEvents(); // the repaint belongs to the cost
    }
    // The rows the list view holds after the last round, a check that the generated entries really
    // reached the list.
    state.counters["rows"] = window.lv().ItemCount();
}
BENCHMARK(ShowList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the benchmark uses Qt's offscreen platform and needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
