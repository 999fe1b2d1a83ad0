// ExchangeActions: the settings dialog's "导出…" and "导入…".
#include "ui/main/ExchangeActions.h"

#include "exchange/CsvExchange.h"
#include "exchange/ExchangeFiles.h"
#include "exchange/VcardImport.h"
#include "prefs/Preferences.h"
#include "records/SystemErrorText.h"
#include "services/WindowServices.h"
#include "ui/common/UiCommon.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace memvela {

namespace {

// These exact strings are passed to the dialogs and later compared with the filter the save dialog
// reports back, so that comparison picks the suffix added to the file name.
const QString kIcsFilter = QStringLiteral("iCalendar 日历 (*.ics)");
const QString kCsvFilter = QStringLiteral("CSV 表格 (*.csv)");
const QString kVcfFilter = QStringLiteral("vCard 联系人 (*.vcf *.vcard)");

// The match ignores case, so "X.ICS" counts as ".ics".
bool endsWith(const QString& path, const char* suffix)
{
    return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

// The folder of a chosen file, for the next dialog to open in.
void rememberFolder(QSettings& settings, const QString& file)
{
    Preferences(settings).SetExchangeFolder(QFileInfo(file).absolutePath());
}

} // namespace

// The folder is chosen in this order: the last folder used, if it is still a directory; then the
// user's documents folder; then the home folder.
QString ExchangeStartFolder(QSettings& settings)
{
    const QString last = Preferences(settings).ExchangeFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// entries starts as the sum of both collections. The iCalendar export may overwrite it through its
// pointer, while CSV keeps the sum. exported is written only on success. Only a write failure has
// its error text passed through ChineseErrorText.
bool ExportToFile(const Records& records, QSettings& settings, const QString& path, QString* error,
                  int* exported)
{
    QByteArray bytes;
    int entries = records.CountdownItems().Count() + records.CountUpItems().Count();
    if (endsWith(path, ".ics")) {
        // libical comes with the iCalendar module, which the window loads only for this.
        if (!Services().ExportIcs(records, Preferences(settings), &bytes, &entries, error))
            return false;
    } else {
        bytes = ExportCsv(records);
    }
    if (!WriteExportFile(path, bytes, error)) {
        if (error)
            *error = ChineseErrorText(*error);
        return false;
    }
    if (exported)
        *exported = entries;
    return true;
}

// When reading fails, a default ImportResult comes back with that one problem added. A file named
// .vcf or .vcard is read as vCard; any other name is read as CSV.
ImportResult ImportFromFile(Records& records, const QString& path)
{
    QString error;
    const auto bytes = ReadImportFile(path, &error);
    if (!bytes) {
        ImportResult failed;
        failed.problems << QStringLiteral("读取文件出错!") + ChineseErrorText(error);
        return failed;
    }
    return endsWith(path, ".vcf") || endsWith(path, ".vcard") ? ImportVcard(records, *bytes)
                                                              : ImportCsv(records, *bytes);
}

// A cancelled dialog returns an empty path, so nothing is remembered or written.
void ExportWithDialog(QWidget* parent, const Records& records, QSettings& settings)
{
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("导出"),
        QDir(ExchangeStartFolder(settings)).filePath(QStringLiteral("Memvela.ics")),
        kIcsFilter + QStringLiteral(";;") + kCsvFilter, &filter);
    if (path.isEmpty())
        return;
    // The folder is stored before the export runs, so it is kept even when writing fails.
    rememberFolder(settings, path);
    // A name typed without a suffix takes the chosen format's.
    if (!endsWith(path, ".ics") && !endsWith(path, ".csv"))
        path += filter == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".ics");
    QString error;
    int entries = 0;
    if (!ExportToFile(records, settings, path, &error, &entries))
        QMessageBox::warning(parent, kProgramTitle, QStringLiteral("导出出错!") + error);
    else
        QMessageBox::information(parent, kProgramTitle,
                                 DescribeExport(entries, QDir::toNativeSeparators(path)));
}

bool ImportWithDialog(QWidget* parent, Records& records, QSettings& settings,
                      const std::function<void()>& redraw)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, QStringLiteral("导入"), ExchangeStartFolder(settings),
                                     kCsvFilter + QStringLiteral(";;") + kVcfFilter);
    if (path.isEmpty())
        return false;
    rememberFolder(settings, path);
    const ImportResult result = ImportFromFile(records, path);
    if (redraw && (result.added > 0 || result.saveFailed))
        redraw();
    if (result.ok)
        QMessageBox::information(parent, kProgramTitle, DescribeImport(result));
    else
        QMessageBox::warning(parent, kProgramTitle, DescribeImport(result));
    return result.added > 0;
}

} // namespace memvela
