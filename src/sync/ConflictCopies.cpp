// ConflictCopies: recognising conflict copies by name, and putting merged ones away.
#include "sync/ConflictCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace memvela {

namespace {

// "数据.txt" -> ("数据", ".txt"); a name without a dot has no suffix.
std::pair<QString, QString> splitName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

} // namespace

bool IsConflictCopyName(const QString& dataFileName, const QString& fileName)
{
    const auto [stem, suffix] = splitName(dataFileName);
    // Nearly every name in the folder fails these plain tests; only a name that passes them costs the
    // expressions' compilation, which the window's first look would otherwise pay before its first paint.
    if (fileName.size() <= dataFileName.size() || !fileName.startsWith(stem, Qt::CaseInsensitive) ||
        !fileName.endsWith(suffix, Qt::CaseInsensitive) ||
        !(fileName.contains(u".sync-conflict-") || fileName.contains(u"conflicted copy", Qt::CaseInsensitive)))
        return false;
    const QString s = QRegularExpression::escape(stem);
    const QString x = QRegularExpression::escape(suffix);
    static const QString syncthing = QStringLiteral(R"(^%1\.sync-conflict-\d{8}-\d{6}-[A-Za-z0-9]+%2$)");
    // Nextcloud, ownCloud and Dropbox put a phrase in brackets after the stem; the words before and
    // after "conflicted copy" name a person, a device, a date.
    static const QString bracketed = QStringLiteral(R"(^%1 \([^()]*conflicted copy[^()]*\)%2$)");
    const QRegularExpression a(syncthing.arg(s, x));
    const QRegularExpression b(bracketed.arg(s, x), QRegularExpression::CaseInsensitiveOption);
    return a.match(fileName).hasMatch() || b.match(fileName).hasMatch();
}

QStringList FindConflictCopies(const QString& dataFilePath)
{
    const QFileInfo data(dataFilePath);
    const QString name = data.fileName();
    const QFileInfoList entries = data.dir().entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                                           QDir::Time | QDir::Reversed);
    QStringList copies;
    for (const QFileInfo& e : entries) {
        if (IsConflictCopyName(name, e.fileName()))
            copies << e.filePath();
    }
    return copies;
}

QString MergedCopyPath(const QString& dataFilePath, const QDateTime& when)
{
    const QFileInfo data(dataFilePath);
    const QString base =
        data.fileName() + QStringLiteral(".merged-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString name =
            base + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".bak");
        const QString path = data.dir().filePath(name);
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

QString PutMergedCopyAway(const QString& copyPath, const QString& dataFilePath, const QDateTime& when)
{
    const QString target = MergedCopyPath(dataFilePath, when);
    return QFile::rename(copyPath, target) ? target : QString();
}

} // namespace memvela
