// DeletionLog: parsing, merging and writing the deletions beside a data file.
#include "sync/DeletionLog.h"

#include <QFileInfo>
#include <QDir>

namespace memvela {

namespace {

constexpr QByteArrayView kHeader = "memvela-deletions 1";

bool later(const DeletionLog::Event& a, const DeletionLog::Event& b)
{
    if (a.whenMs != b.whenMs)
        return a.whenMs > b.whenMs;
    if (a.computer != b.computer)
        return a.computer > b.computer;
    return a.deleted && !b.deleted; // the same moment on the same computer: the deletion stands
}

} // namespace

QString DeletionLog::PathFor(const QString& dataFilePath)
{
    const QFileInfo data(dataFilePath);
    const QString name = data.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    // Hidden, with the data file's suffix: a sync tool names its conflict copies as it does the data
    // file's, ".数据.deleted.sync-conflict-….txt".
    return data.dir().filePath(QLatin1Char('.') + stem + QStringLiteral(".deleted") + suffix);
}

DeletionLog DeletionLog::Parse(const QByteArray& bytes)
{
    DeletionLog log;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.front().trimmed() != kHeader)
        return log;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // The key goes last, so that it may hold anything but a line break.
        const qsizetype t1 = line.indexOf('\t');
        const qsizetype t2 = t1 < 0 ? -1 : line.indexOf('\t', t1 + 1);
        const qsizetype t3 = t2 < 0 ? -1 : line.indexOf('\t', t2 + 1);
        if (t3 < 0)
            continue;
        bool ok = false;
        Event e;
        e.whenMs = line.left(t1).toLongLong(&ok);
        const QByteArray kind = line.mid(t2 + 1, t3 - t2 - 1);
        if (!ok || (kind != "d" && kind != "a"))
            continue;
        e.computer = QString::fromUtf8(line.mid(t1 + 1, t2 - t1 - 1));
        e.deleted = kind == "d";
        const QString key = QString::fromUtf8(line.mid(t3 + 1));
        if (!key.isEmpty())
            log.Note(key, e);
    }
    return log;
}

QByteArray DeletionLog::Serialize(qint64 keepFromMs) const
{
    QByteArray out(kHeader.data(), kHeader.size());
    out += '\n';
    // Sorted, so that two computers with the same events write the same bytes and a sync tool sees no
    // conflict between them.
    QStringList keys = m_events.keys();
    keys.sort();
    for (const QString& key : keys) {
        const Event& e = m_events[key];
        if (e.whenMs < keepFromMs)
            continue;
        QString computer = e.computer;
        computer.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        out += QByteArray::number(e.whenMs) + '\t' + computer.toUtf8() + '\t' + (e.deleted ? "d" : "a") +
               '\t' + key.toUtf8() + '\n';
    }
    return out;
}

bool DeletionLog::Note(const QString& key, const Event& event)
{
    auto it = m_events.find(key);
    if (it == m_events.end()) {
        m_events.insert(key, event);
        return true;
    }
    if (!later(event, *it))
        return false;
    *it = event;
    return true;
}

bool DeletionLog::Merge(const DeletionLog& other)
{
    bool changed = false;
    for (auto it = other.m_events.constBegin(); it != other.m_events.constEnd(); ++it)
        changed = Note(it.key(), it.value()) || changed;
    return changed;
}

bool DeletionLog::operator==(const DeletionLog& other) const
{
    if (m_events.size() != other.m_events.size())
        return false;
    for (auto it = m_events.constBegin(); it != m_events.constEnd(); ++it) {
        const auto o = other.m_events.constFind(it.key());
        if (o == other.m_events.constEnd() || o->whenMs != it->whenMs || o->computer != it->computer ||
            o->deleted != it->deleted)
            return false;
    }
    return true;
}

} // namespace memvela
