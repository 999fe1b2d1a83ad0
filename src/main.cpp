// The program: the command line first, then one window per user and data file; or, asked for the list,
// an export or an import, that alone, without a window and so without a display.
#include "cli/CommandLine.h"
#include "modules/ModuleEntries.h"
#include "prefs/Preferences.h"
#include "records/SystemErrorText.h"
#include "system/DataLocation.h"
#include "system/LateModule.h"
#include "system/ParentConsole.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>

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
    const CommandContext context{data, *settings, clock, out, err};
    const auto action = options.exchange.action;
    if (action != ExchangeRequest::Action::ExportIcs && action != ExchangeRequest::Action::PublishCalDav)
        return RunCoreExchange(options.exchange, context);
    QString error;
    const auto run = reinterpret_cast<CommandModuleEntry>(
        LoadLateModule(ProgramDir(argv[0]), action == ExchangeRequest::Action::ExportIcs ? kIcsModule : kCalDavModule,
                       kModuleEntry, &error));
    if (!run) {
        err << error << Qt::endl;
        return 1;
    }
    return run(&options.exchange, &context);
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

    // The window, its libraries and its resources come from the window module.
    QString error;
    const auto window = reinterpret_cast<WindowModuleEntry>(
        LoadLateModule(ProgramDir(argv[0]), kWindowModule, kModuleEntry, &error));
    if (!window) {
        std::fputs((error + u'\n').toUtf8().constData(), stderr);
        return 1;
    }
    return window(argc, argv, &cli.options);
}
