// The command line: --help, --version, --data FILE, and Qt's own window-system options passed through.
#include "cli/CommandLine.h"

#include "BuildConfig.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace memvela {

namespace {

// QApplication reads these itself, and the session manager restarts programs with -session; refusing
// them would make such a start fail.
const char* const kQtValueOptions[] = {
    "platform",   "platformpluginpath", "platformtheme", "plugin",       "session", "display",     "style",
    "stylesheet", "qwindowgeometry",    "geometry",      "qwindowtitle", "title",   "qwindowicon", "icon",
    "name"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount"};

// Messages name the program as people type it, not by the path it was started with.
const QString kProgram = QStringLiteral("memvela");

} // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Single-dash words are options of their own (-platform xcb), as Qt's own parser reads them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Memvela keeps birthdays, memorial days, festivals and count-up days, in the "
                       "Gregorian or the Chinese lunar calendar, and counts the days to each."));

    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption data(
        QStringLiteral("data"),
        QStringLiteral("Keep the entries in FILE instead of the usual place (数据.txt beside the program "
                       "when it exists there, otherwise in the per-user data folder)."),
        QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(data);
    AddExchangeOptions(parser);
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    ParsedCommandLine result;
    const auto fail = [&](const QString& message) {
        result.action = ParsedCommandLine::Action::Fail;
        QString line = message;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        result.text = kProgram + QStringLiteral(": ") + line + QStringLiteral("\n");
        result.exitCode = kUsageExitCode;
        return result;
    };

    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));

    if (parser.isSet(help)) {
        result.action = ParsedCommandLine::Action::Print;
        QString text = parser.helpText();
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        text.replace(0, end, QStringLiteral("Usage: ") + kProgram + QStringLiteral(" [options]"));
        result.text = text;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedCommandLine::Action::Print;
        result.text = QStringLiteral("Memvela ") + QString::fromLatin1(kProgramVersion) + QLatin1Char('\n');
        return result;
    }

    if (parser.isSet(data)) {
        result.options.dataFile = parser.value(data);
        if (result.options.dataFile.isEmpty())
            return fail(QStringLiteral("The value of '--data' is empty."));
    }
    QString exchangeError;
    const auto exchange = ReadExchangeOptions(parser, &exchangeError);
    if (!exchange)
        return fail(exchangeError);
    result.options.exchange = *exchange;
    return result;
}

QStringList ArgumentList(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace memvela
