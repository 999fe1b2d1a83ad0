// The program: the command line first, then one window per user and data file; or, asked for the list,
// an export or an import, that alone, without a window and so without a display.
#include "BuildConfig.h"
#include "cli/CommandLine.h"
#include "prefs/Preferences.h"
#include "records/SystemErrorText.h"
#include "system/DataLocation.h"
#include "system/ParentConsole.h"
#include "system/SingleInstance.h"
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
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

int RunWithoutWindow(int argc, char** argv, const memvela::CommandLine& options)
{
    using namespace memvela;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Memvela"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto outConsole = ConsoleDevice(stdout);
    const auto errConsole = ConsoleDevice(stderr);
    if (outConsole)
        out.setDevice(outConsole.get());
    if (errConsole)
        err.setDevice(errConsole.get());
    // Imports need no lock: every save merges with the version on disk, and a window open on the same
    // file takes the imported entries up through its watch.
    const QString data = DataFilePath(options.dataFile);
    if (const QString refusal = DataFileRefusal(data); !refusal.isEmpty()) {
        err << refusal << Qt::endl;
        return 1;
    }
    const auto settings = Preferences::OpenUserStore();
    SystemClock clock;
    return RunExchange(options.exchange, {data, *settings, clock, out, err});
}

} // namespace

int main(int argc, char** argv)
{
    using namespace memvela;
#ifdef SIGXFSZ
    // Past a file-size limit a write is to fail with "File too large" and be reported, not end the
    // program with the entry just typed.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // Before QApplication: --help and --version need no display, no lock and no file.
    ParsedCommandLine cli = ParseCommandLine(ArgumentList(argc, argv));
    if (cli.action != ParsedCommandLine::Action::Run ||
        cli.options.exchange.action != ExchangeRequest::Action::None)
        AttachParentConsole();
    if (cli.action != ParsedCommandLine::Action::Run) {
        std::FILE* out = cli.action == ParsedCommandLine::Action::Print ? stdout : stderr;
        if (const int columns = ConsoleColumns(out); columns > 0 && columns < kHelpColumns)
            cli = ParseCommandLine(ArgumentList(argc, argv), QLocale::system(), columns);
        if (!WriteConsoleText(out, cli.text) && out == stdout) {
            const QString why = SystemErrorText(errno);
            WriteConsoleText(stderr, QStringLiteral("写入标准输出出错!%1\n").arg(why));
            return 1;
        }
        return cli.exitCode;
    }

    if (cli.options.exchange.action != ExchangeRequest::Action::None)
        return RunWithoutWindow(argc, argv, cli.options);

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
    options.dataFilePath = DataFilePath(cli.options.dataFile);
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
