// ExchangeOptions: declaring, checking and dispatching the exchange options.
#include "cli/ExchangeOptions.h"

#include "records/SystemErrorText.h"

#include <QFileDevice>

#include <climits>

namespace memvela {

namespace {

// Each name is kept once here, so the declarations in ExchangeOptions and the isSet checks in
// ReadExchangeOptions refer to the same options.
const QString kList = QStringLiteral("list");
const QString kView = QStringLiteral("view");
const QString kDays = QStringLiteral("days");
const QString kExportIcs = QStringLiteral("export-ics");
const QString kYears = QStringLiteral("years");
const QString kExportCsv = QStringLiteral("export-csv");
const QString kImportCsv = QStringLiteral("import-csv");
const QString kImportVcf = QStringLiteral("import-vcf");
const QString kPublishCalDav = QStringLiteral("publish-caldav");
const QString kUser = QStringLiteral("user");
const QString kPasswordStdin = QStringLiteral("password-stdin");

// The English text; the command line shows it translated (these markers let the translation tools find
// it).
QString Text(const char* source)
{
    // The refusal messages of ReadExchangeOptions also come back in English; ParseCommandLine
    // passes them through its Texts before showing them.
    return QString::fromUtf8(source);
}

// The range is inclusive and spaces are trimmed first. With 0..4, " 3 " gives 3 and "5" gives
// nothing; "3x" and "" fail toInt and also give nothing.
std::optional<int> number(const QString& text, int lo, int hi)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= lo && n <= hi ? std::optional<int>(n) : std::nullopt;
}

} // namespace

QList<QCommandLineOption> ExchangeOptions()
{
    // The order here is the help's order, after --help, --version and --data. An entry with a
    // third value takes an argument shown in the help as <V>, <N>, <FILE>, <URL> or <NAME>; --list
    // and --password-stdin are flags.
    return {
        {kList,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "Print the list, column 1 and column 2 separated by a tab, and exit."))},
        {kView,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "With --list: the view, 0-4 as in the window's filter (default 0).")),
         QStringLiteral("V")},
        {kDays,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "With --list: only rows whose day count is at most N.")),
         QStringLiteral("N")},
        {kExportIcs,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "Write the entries as an iCalendar file (\"-\": standard output).")),
         QStringLiteral("FILE")},
        {kYears,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "With --export-ics: years of lunar dates to write (default 10).")),
         QStringLiteral("N")},
        {kExportCsv,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "Write the entries as a CSV table (\"-\": standard output).")),
         QStringLiteral("FILE")},
        {kImportCsv,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "Add the entries of a CSV table; a table with a bad row adds nothing.")),
         QStringLiteral("FILE")},
        {kImportVcf,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "Add the birthdays and anniversaries of vCard contacts.")),
         QStringLiteral("FILE")},
        {kPublishCalDav,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "Publish the entries to the CalDAV calendar at URL once, and exit.")),
         QStringLiteral("URL")},
        {kUser,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "With --publish-caldav: the user name (default: the one in the settings).")),
         QStringLiteral("NAME")},
        {kPasswordStdin,
         Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                "With --publish-caldav: read the password from standard input instead of "
                                "the desktop's password store."))},
    };
}

void AddExchangeOptions(QCommandLineParser& parser)
{
    parser.addOptions(ExchangeOptions());
}

std::optional<ExchangeRequest> ReadExchangeOptions(const QCommandLineParser& parser, QString* error)
{
    // error may be null, and then only the empty result tells of the refusal.
    const auto refuse = [error](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    using Action = ExchangeRequest::Action;
    ExchangeRequest request;
    int actions = 0;
    // Every action option that is set is counted. The last one set, in this order, stays in
    // request.action, and each one but --list copies its value into request.file. Two or more are
    // refused below.
    for (const auto& [name, action] :
         {std::pair{kList, Action::List}, std::pair{kExportIcs, Action::ExportIcs},
          std::pair{kExportCsv, Action::ExportCsv}, std::pair{kImportCsv, Action::ImportCsv},
          std::pair{kImportVcf, Action::ImportVcf}, std::pair{kPublishCalDav, Action::PublishCalDav}}) {
        if (!parser.isSet(name))
            continue;
        ++actions;
        request.action = action;
        if (action != Action::List)
            request.file = parser.value(name);
    }
    // This is checked before the general rule so that --publish-caldav with anything else gets its
    // own message. For example, --list with --publish-caldav x is refused with this wording, not
    // the one naming the five others.
    if (actions > 1 && parser.isSet(kPublishCalDav))
        return refuse(Text(QT_TRANSLATE_NOOP(
            "memvela::CommandLine", "--publish-caldav goes alone, without --list, an export or an import.")));
    if (actions > 1)
        return refuse(Text(QT_TRANSLATE_NOOP(
            "memvela::CommandLine", "Give only one of --list, --export-ics, --export-csv, --import-csv, "
                                    "--import-vcf.")));
    // A companion option without its action is refused rather than ignored: --days 7 on its own
    // fails here, since no action was set.
    if ((parser.isSet(kView) || parser.isSet(kDays)) && request.action != Action::List)
        return refuse(Text(QT_TRANSLATE_NOOP("memvela::CommandLine", "--view and --days go with --list.")));
    if (parser.isSet(kYears) && request.action != Action::ExportIcs)
        return refuse(Text(QT_TRANSLATE_NOOP("memvela::CommandLine", "--years goes with --export-ics.")));
    if ((parser.isSet(kUser) || parser.isSet(kPasswordStdin)) && request.action != Action::PublishCalDav)
        return refuse(Text(QT_TRANSLATE_NOOP("memvela::CommandLine",
                                             "--user and --password-stdin go with --publish-caldav.")));
    // These are read only after the checks, so a non-empty user can only come with
    // --publish-caldav. An unset --user gives an empty name.
    request.user = parser.value(kUser);
    request.passwordStdin = parser.isSet(kPasswordStdin);
    // An empty URL, as from --publish-caldav=, gets its own wording. The next check gives the
    // file-name wording to the exports and imports.
    if (request.action == Action::PublishCalDav && request.file.isEmpty())
        return refuse(
            Text(QT_TRANSLATE_NOOP("memvela::CommandLine", "The value of '--publish-caldav' is empty.")));
    if (request.action != Action::None && request.action != Action::List && request.file.isEmpty())
        return refuse(Text(QT_TRANSLATE_NOOP("memvela::CommandLine", "The file name is empty.")));
    // The numbers are checked after the option combinations, so a misplaced option is reported
    // before a bad value.
    if (parser.isSet(kView)) {
        const auto view = number(parser.value(kView), 0, 4);
        if (!view)
            return refuse(
                Text(QT_TRANSLATE_NOOP("memvela::CommandLine", "--view takes a number from 0 to 4.")));
        request.view = *view;
    }
    if (parser.isSet(kDays)) {
        // INT_MAX is the only upper bound: a value too large for int fails toInt and is refused as
        // not a number.
        request.days = number(parser.value(kDays), 0, INT_MAX);
        if (!request.days)
            return refuse(
                Text(QT_TRANSLATE_NOOP("memvela::CommandLine", "--days takes a number of 0 or more.")));
    }
    if (parser.isSet(kYears)) {
        const auto years = number(parser.value(kYears), 1, 1000);
        if (!years)
            return refuse(
                Text(QT_TRANSLATE_NOOP("memvela::CommandLine", "--years takes a number from 1 to 1000.")));
        request.years = *years;
    }
    // At this point at most one action is set, every companion option matches it, and every number
    // given is in range. With no action option, request keeps the action it was built with.
    return request;
}

} // namespace memvela
