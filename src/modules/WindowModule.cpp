// The window module: the application object, the window and its event loop, with Qt Gui, Qt Widgets and
// everything the window links.
#include "BuildConfig.h"
#include "modules/ModuleEntries.h"
#include "system/DataLocation.h"
#include "system/TerminationSignals.h"
#include "system/WindowPlatform.h"
#include "ui/common/Translations.h"
#include "ui/main/frmMain.h"
#include "ui/notify/ReminderCenter.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPixmap>
#include <QProcessEnvironment>

#include <vector>

using namespace memvela;

MEMVELA_MODULE_ENTRY int memvela_module_main(int argc, char** argv, const CommandLine* cli)
{
    // Under Wayland the window goes through XWayland when it can, where placement and pinning work.
    std::vector<char*> qtArgv(argv, argv + argc);
    char platformOption[] = "-platform";
    QByteArray platform =
        PreferredPlatform(ArgumentList(argc, argv), QProcessEnvironment::systemEnvironment()).toLatin1();
    if (!platform.isEmpty()) {
        qtArgv.push_back(platformOption);
        qtArgv.push_back(platform.data());
    }
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("Memvela"));
    InstallQtTranslation(app);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileId));
    // One size, read as what it is: QIcon would probe every image plugin for the format and decode each
    // size before the first paint. Window managers scale it; desktops take large icons from the launcher
    // entry's theme icon.
    QImageReader iconReader(QStringLiteral(":/icons/memvela-64.png"), "png");
    iconReader.setAutoDetectImageFormat(false);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(iconReader.read())));

    frmMain::Options options;
    options.dataFilePath = DataFilePath(cli->dataFile);
    if (const QString refusal = DataFileRefusal(options.dataFilePath); !refusal.isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("Memvela"), refusal);
        return 1;
    }
    frmMain window(options);
    if (!window.Load())
        return 0;
    CloseOnTerminationSignals([&window] {
        if (window.reminders())
            window.reminders()->Quit();
        else
            window.close();
        QCoreApplication::quit();
    });
    window.show();
    return app.exec();
}

static_assert(std::is_same_v<decltype(&memvela_module_main), WindowModuleEntry>);
