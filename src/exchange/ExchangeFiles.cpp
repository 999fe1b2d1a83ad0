// ExchangeFiles: the import file's size is checked before it is read.
#include "exchange/ExchangeFiles.h"

#include "records/SafeWrite.h"
#include "records/SystemErrorText.h"

#include <QFile>

namespace memvela {

std::optional<QByteArray> ReadImportFile(const QString& path, QString* error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = ChineseErrorText(in.errorString());
        return std::nullopt;
    }
    const QString tooLarge = QStringLiteral("文件大于 %1 MiB，未导入").arg(kMaxImportBytes / (1024 * 1024));
    if (in.size() > kMaxImportBytes) {
        *error = tooLarge;
        return std::nullopt;
    }
    // A pipe or device tells no size: one byte past the cap shows it.
    const QByteArray bytes = in.read(kMaxImportBytes + 1);
    if (in.error() != QFileDevice::NoError) {
        *error = ChineseErrorText(in.errorString());
        return std::nullopt;
    }
    if (bytes.size() > kMaxImportBytes) {
        *error = tooLarge;
        return std::nullopt;
    }
    return bytes;
}

bool WriteExportFile(const QString& path, const QByteArray& bytes, QString* error)
{
    return WriteFileWhole(path, bytes, error, nullptr, 0666);
}

QString DescribeExport(int entries, const QString& file)
{
    return QStringLiteral("已导出 %1 项到 %2").arg(entries).arg(file);
}

} // namespace memvela
