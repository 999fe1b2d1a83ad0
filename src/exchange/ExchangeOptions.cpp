// ExchangeOptions: declaring, checking and dispatching the exchange options.
#include "exchange/ExchangeOptions.h"

namespace memvela {

namespace {

// Option names without their leading dashes, as QCommandLineParser takes them; adding, detecting
// and reading the options all use these constants, so a renamed option changes everywhere at once.
const QString kList = QStringLiteral("list");
const QString kView = QStringLiteral("view");
const QString kDays = QStringLiteral("days");
const QString kExportIcs = QStringLiteral("export-ics");
const QString kYears = QStringLiteral("years");
const QString kExportCsv = QStringLiteral("export-csv");
const QString kImportCsv = QStringLiteral("import-csv");
const QString kImportVcf = QStringLiteral("import-vcf");

// Accepts the trimmed text only if it is a whole number in the inclusive range lo..hi; for example
// " 3 " with 0..4 gives 3, while "5" or "x" gives nothing.
std::optional<int> number(const QString& text, int lo, int hi)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n >= lo && n <= hi ? std::optional<int>(n) : std::nullopt;
}

} // namespace

void AddExchangeOptions(QCommandLineParser& parser)
{
    parser.addOptions({
        {kList, QStringLiteral("Print the list (column 1, a tab, column 2) and exit.")},
        {kView, QStringLiteral("With --list: the view, 0-4 as in the window's filter (default 0)."),
         QStringLiteral("V")},
        {kDays, QStringLiteral("With --list: only rows whose day count is at most N."), QStringLiteral("N")},
        {kExportIcs, QStringLiteral("Write the entries as an iCalendar file (\"-\": standard output)."),
         QStringLiteral("FILE")},
        {kYears, QStringLiteral("With --export-ics: years of lunar dates to write (default 10)."),
         QStringLiteral("N")},
        {kExportCsv, QStringLiteral("Write the entries as a CSV table (\"-\": standard output)."),
         QStringLiteral("FILE")},
        {kImportCsv, QStringLiteral("Add the entries of a CSV table; a table with a bad row adds nothing."),
         QStringLiteral("FILE")},
        {kImportVcf, QStringLiteral("Add the birthdays and anniversaries of vCard contacts."),
         QStringLiteral("FILE")},
    });
}

// A helper option given alone, such as --years, also counts here, so RunExchange still sees it and
// rejects it with exit code 2.
bool WantsExchange(const QCommandLineParser& parser)
{
    for (const QString& name :
         {kList, kView, kDays, kExportIcs, kYears, kExportCsv, kImportCsv, kImportVcf}) {
        if (parser.isSet(name))
            return true;
    }
    return false;
}

int RunExchange(const QCommandLineParser& parser, const CommandContext& c)
{
    const auto usage = [&](const QString& message) {
        c.err << message << Qt::endl;
        return 2;
    };
    // Counts only the five action options; --list together with --export-csv makes 2, and no
    // action at all makes 0, and both are usage errors.
    int actions = 0;
    for (const QString& name : {kList, kExportIcs, kExportCsv, kImportCsv, kImportVcf})
        actions += parser.isSet(name) ? 1 : 0;
    if (actions != 1)
        return usage(
            QStringLiteral("Give one of --list, --export-ics, --export-csv, --import-csv, --import-vcf."));
    // Pairings are checked before any value is parsed, so a misplaced option is reported even when
    // its value is also bad.
    if ((parser.isSet(kView) || parser.isSet(kDays)) && !parser.isSet(kList))
        return usage(QStringLiteral("--view and --days go with --list."));
    if (parser.isSet(kYears) && !parser.isSet(kExportIcs))
        return usage(QStringLiteral("--years goes with --export-ics."));

    if (parser.isSet(kList)) {
        // Defaults to view 0 when --view is absent; a value outside 0..4 turns it into nullopt.
        std::optional<int> view = 0;
        if (parser.isSet(kView))
            view = number(parser.value(kView), 0, 4);
        if (!view)
            return usage(QStringLiteral("--view takes a number from 0 to 4."));
        // Stays empty when --days is absent, and ListCommand receives it that way.
        std::optional<int> days;
        if (parser.isSet(kDays)) {
            days = number(parser.value(kDays), 0, INT_MAX);
            if (!days)
                return usage(QStringLiteral("--days takes a number of 0 or more."));
        }
        return ListCommand(c, *view, days);
    }
    if (parser.isSet(kExportIcs)) {
        // Defaults to 10 years; --years must lie between 1 and 1000.
        std::optional<int> years = 10;
        if (parser.isSet(kYears))
            years = number(parser.value(kYears), 1, 1000);
        if (!years)
            return usage(QStringLiteral("--years takes a number from 1 to 1000."));
        return ExportIcsCommand(c, parser.value(kExportIcs), *years);
    }
    if (parser.isSet(kExportCsv))
        return ExportCsvCommand(c, parser.value(kExportCsv));
    if (parser.isSet(kImportCsv))
        return ImportCsvCommand(c, parser.value(kImportCsv));
    // The count check above leaves exactly one action set, so reaching this line means
    // --import-vcf was given.
    return ImportVcfCommand(c, parser.value(kImportVcf));
}

} // namespace memvela
