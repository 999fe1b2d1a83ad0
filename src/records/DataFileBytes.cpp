// DataFileBytes: a capped read's refusals said in Chinese.
#include "records/DataFileBytes.h"

#include "records/SystemErrorText.h"

#include <cerrno>

namespace memvela {

QString DataFileTooLargeText()
{
    // Shifting right by 20 gives whole mebibytes, rounded down: a cap of 67108864 bytes would read
    // "文件大于 64 MiB".
    return QStringLiteral("文件大于 %1 MiB").arg(kMaxDataFileBytes >> 20);
}

bool ReadDataFileBytes(const QString& path, QByteArray& bytes, QString* error)
{
    int code = 0;
    QString qtError;
    QString why;
    switch (ReadCapped(path, bytes, &code, &qtError)) {
    case CappedRead::Read:
        return true;
    case CappedRead::Failed:
        // Qt's own message, when there is one, is preferred and put in Chinese; otherwise the
        // system's text for the error code is used.
        why = qtError.isEmpty() ? SystemErrorText(code) : ChineseErrorText(qtError);
        break;
    case CappedRead::IsFolder:
        why = SystemErrorText(EISDIR);
        break;
    case CappedRead::NotRegular:
        why = QStringLiteral("不是普通文件");
        break;
    case CappedRead::TooLarge:
        why = DataFileTooLargeText();
        break;
    }
    // The error pointer may be null; the reason is then dropped.
    if (error)
        *error = why;
    return false;
}

} // namespace memvela
