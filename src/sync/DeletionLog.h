// DeletionLog: the deletions that travel with a shared data file, so that a computer tells an entry
// that a user deleted from one that merely has not reached it yet. It lives in a small file beside the
// data file ("数据.txt" -> ".数据.deleted.txt"), synced with it and never read by a reader of the data
// file. UTF-8, LF, one event a line after the header:
//     memvela-deletions 1
//     <ms since 1970 UTC> TAB <computer> TAB d|a TAB <entry key>
// "d": deleted; "a": added again after a deletion. Per key the latest event counts (the computer breaks a
// tie), so two logs merge by taking the later event of each key, in any order. Events older than
// kKeepDays are dropped when the log is written.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace memvela {

class DeletionLog {
public:
    struct Event {
        qint64 whenMs = 0;
        QString computer;
        bool deleted = true;
    };
    static constexpr int kKeepDays = 180;

    // The log's file beside the data file.
    static QString PathFor(const QString& dataFilePath);

    // Lines that do not read are skipped; a foreign header reads as an empty log.
    static DeletionLog Parse(const QByteArray& bytes);
    // Events older than keepFrom (ms since 1970) are left out.
    QByteArray Serialize(qint64 keepFromMs) const;

    bool IsDeleted(const QString& key) const
    {
        const auto it = m_events.constFind(key);
        return it != m_events.constEnd() && it->deleted;
    }
    // True when the event changed what the log says.
    bool Note(const QString& key, const Event& event);
    void NoteDeleted(const QString& key, qint64 whenMs, const QString& computer)
    {
        Note(key, {whenMs, computer, true});
    }
    // An entry added here after a deletion: only recorded when the log holds that deletion.
    void NoteAdded(const QString& key, qint64 whenMs, const QString& computer)
    {
        if (IsDeleted(key))
            Note(key, {whenMs, computer, false});
    }
    // The later event of each key; true when this log changed.
    bool Merge(const DeletionLog& other);

    bool IsEmpty() const { return m_events.isEmpty(); }
    int Count() const { return int(m_events.size()); }
    bool operator==(const DeletionLog& other) const;

private:
    QHash<QString, Event> m_events;
};

} // namespace memvela
