// ExchangeCommands: loading, running one exchange and reporting it on the streams.
#include "cli/ExchangeCommands.h"

#include "cli/ExchangeOptions.h"
#include "exchange/CsvExchange.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/ListRows.h"
#include "exchange/VcardImport.h"
#include "prefs/Preferences.h"
#include "records/SystemErrorText.h"

#include <QFile>
#include <QFileDevice>

namespace memvela {

// Builds a Records for the data file with the short-month rule taken from the settings; when the
// read fails it reports the path and the reason on err and returns null, and each caller then
// exits with 1.
std::unique_ptr<Records> ReadRecordsFor(const CommandContext& c)
{
    auto records = std::make_unique<Records>(c.dataFilePath, c.clock);
    records->SetShortMonthRule(Preferences(c.settings).ShortMonth());
    QString error;
    if (!records->ReadData(&error)) {
        c.err << QStringLiteral("读取数据出错!") << c.dataFilePath << QStringLiteral("：") << error
              << Qt::endl;
        return nullptr;
    }
    return records;
}

int WriteExport(const CommandContext& c, const QString& file, const QByteArray& bytes, int entries)
{
    // "-" means stdout: out is flushed first so that any text it already holds comes out before
    // the raw export bytes, which go through a QFile opened on the same stdout.
    if (file == u"-") {
        c.out.flush();
        QFile out;
        // Success needs the open, a write of every byte and a flush, and any step that falls short
        // reports the error. The report goes on err, because out carries the export itself.
        if (out.open(stdout, QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush()) {
            c.err << DescribeExport(entries, QStringLiteral("标准输出")) << Qt::endl;
            return 0;
        }
        c.err << QStringLiteral("写入标准输出出错!") << ChineseErrorText(out.errorString()) << Qt::endl;
        return 1;
    }
    QString error;
    if (!WriteExportFile(file, bytes, &error)) {
        c.err << QStringLiteral("写入文件出错!") << file << QStringLiteral("：") << ChineseErrorText(error)
              << Qt::endl;
        return 1;
    }
    // Writing to a file leaves out free, so the report goes there.
    c.out << DescribeExport(entries, file) << Qt::endl;
    return 0;
}

namespace {

std::optional<QByteArray> readIn(const CommandContext& c, const QString& file)
{
    QString error;
    auto bytes = ReadImportFile(file, &error);
    if (!bytes)
        c.err << QStringLiteral("读取文件出错!") << file << QStringLiteral("：") << ChineseErrorText(error)
              << Qt::endl;
    return bytes;
}

// Reads the file first: a file that is refused or holds nothing leaves the data file unopened.
template <class Parse> int importCommand(const CommandContext& c, const QString& file, Parse parse)
{
    const auto bytes = readIn(c, file);
    if (!bytes)
        return 1;
    ImportResult result;
    std::vector<ImportedEntry> entries;
    const bool readable = parse(*bytes, entries, result.problems);
    // A parse that fails, or one that yields no entries, ends here and never opens the data file.
    // Only a readable input with no problems and no rows counts as done: its report goes to out
    // with code 0. Anything else goes to err with code 1.
    if (!readable || entries.empty()) {
        const bool quiet = readable && result.problems.isEmpty(); // a table of no rows
        (quiet ? c.out : c.err) << DescribeImport(result) << Qt::endl;
        return quiet ? 0 : 1;
    }
    Records records(c.dataFilePath, c.clock);
    records.SetShortMonthRule(Preferences(c.settings).ShortMonth());
    QString error;
    if (!records.LoadData(&error)) {
        c.err << QStringLiteral("读取数据出错!") << c.dataFilePath << QStringLiteral("：") << error
              << Qt::endl;
        return 1;
    }
    FileEntries(records, entries, result);
    (result.ok ? c.out : c.err) << DescribeImport(result) << Qt::endl;
    return result.ok ? 0 : 1;
}

} // namespace

int ListCommand(const CommandContext& c, int view, std::optional<int> maxDays)
{
    const auto kind = ViewKind(view);
    if (!kind) {
        // Returns 2, the same value as the usage exit status, because the view number is a fault
        // of the command line, not of the data.
        c.err << QStringLiteral("--view 应为 0 到 4") << Qt::endl;
        return 2;
    }
    const auto records = ReadRecordsFor(c);
    if (!records)
        return 1;
    const Preferences prefs(c.settings);
    c.out << ListLines(*records, *kind, prefs.ShowAge(), maxDays, prefs.ShowLunarDate());
    c.out.flush();
    return 0;
}

int ExportCsvCommand(const CommandContext& c, const QString& file)
{
    const auto records = ReadRecordsFor(c);
    if (!records)
        return 1;
    // The count in the report is the countdown items plus the count-up items; 3 and 2 give 5.
    return WriteExport(c, file, ExportCsv(*records),
                    records->CountdownItems().Count() + records->CountUpItems().Count());
}

int ImportCsvCommand(const CommandContext& c, const QString& file)
{
    return importCommand(c, file, [](const QByteArray& bytes, auto& entries, QStringList& problems) {
        if (ParseCsvEntries(bytes, entries, problems))
            return true;
        // A table with a bad row is refused whole. The heading put first says so above the listed
        // problems, and false sends the report to err with code 1.
        problems.prepend(QStringLiteral("文件有错，未导入任何一项："));
        return false;
    });
}

int ImportVcfCommand(const CommandContext& c, const QString& file)
{
    return importCommand(c, file, [](const QByteArray& bytes, auto& entries, QStringList& problems) {
        // vCard input always counts as readable: contacts it cannot take only add problems, and
        // the rest are still imported. With no entries and no problems the run ends quietly with
        // 0.
        entries = ParseVcardEntries(bytes, problems);
        return true;
    });
}

int RunCoreExchange(const ExchangeRequest& r, const CommandContext& c)
{
    int code = 0;
    switch (r.action) {
    case ExchangeRequest::Action::List:
        code = ListCommand(c, r.view, r.days);
        break;
    case ExchangeRequest::Action::ExportCsv:
        code = ExportCsvCommand(c, r.file);
        break;
    case ExchangeRequest::Action::ImportCsv:
        code = ImportCsvCommand(c, r.file);
        break;
    case ExchangeRequest::Action::ImportVcf:
        code = ImportVcfCommand(c, r.file);
        break;
    case ExchangeRequest::Action::ExportIcs:
    case ExchangeRequest::Action::PublishCalDav:
    case ExchangeRequest::Action::None:
        break;
    }
    // Every case, including those that leave code at 0 here, goes through FinishExchange, so a
    // failed write of the output still ends as a failure.
    return FinishExchange(c, code);
}

int FinishExchange(const CommandContext& c, int code)
{
    // A full disk, a closed pipe or a file-size limit on the output: what was asked for did not arrive,
    // whatever the command itself found.
    c.out.flush();
    if (c.out.status() == QTextStream::Ok)
        return code;
    // The system's reason is added only when out writes to a file device that recorded an error.
    const auto* file = qobject_cast<const QFileDevice*>(c.out.device());
    c.err << QStringLiteral("写入标准输出出错!")
          << (file && file->error() != QFileDevice::NoError ? ChineseErrorText(file->errorString())
                                                            : QString())
          << Qt::endl;
    // A command that already failed keeps its own code, so 2 stays 2. A success becomes 1, because
    // its output did not arrive.
    return code == 0 ? 1 : code;
}

} // namespace memvela
