// Records' entry operations: the collections, and adding, replacing and removing entries, each saved.
#include "records/Records.h"

#include "records/EntryIdentity.h"
#include "records/EntryKind.h"
#include "records/RecordsInternal.h"
#include "sync/SyncState.h"

#include <QDateTime>
#include <QSet>

namespace memvela {

Records::Records(QString dataFilePath, const Clock& clock)
    : m_dataFilePath(std::move(dataFilePath)), m_clock(clock)
{
}

KeyedList<clsInfoDate>& Records::collectionFor(int dateType)
{
    return IsCountUp(dateType) ? m_countUp : m_countdown;
}

const KeyedList<clsInfoDate>& Records::CollectionFor(int dateType) const
{
    return IsCountUp(dateType) ? m_countUp : m_countdown;
}

std::shared_ptr<clsInfoDate> Records::SameEntry(const clsInfoDate& entry) const
{
    const QString key = EntryKey(entry);
    for (const KeyedList<clsInfoDate>* c : {&m_countdown, &m_countUp}) {
        for (int i = 0; i < c->Count(); ++i) {
            if (EntryKey(*c->ItemAt(i)) == key)
                return c->ItemAt(i);
        }
    }
    return nullptr;
}

// An empty batch returns at once without saving. Otherwise the batch always ends in saveChange,
// even when every entry was skipped as already held. A key is added to `held` as it is filed, so
// two equal entries within one batch file only the first.
bool Records::AddEntries(const std::vector<std::shared_ptr<clsInfoDate>>& entries, QString* error)
{
    if (entries.empty())
        return true;
    // The same entry twice is one entry: an add of one that is here already (from another computer,
    // or typed twice) changes nothing.
    QSet<QString> held;
    for (const KeyedList<clsInfoDate>* c : {&m_countdown, &m_countUp}) {
        for (int i = 0; i < c->Count(); ++i)
            held.insert(EntryKey(*c->ItemAt(i)));
    }
    bool countdownAdded = false;
    bool countUpAdded = false;
    // Read once, so every deletion-log note in this batch carries the same time.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const auto& entry : entries) {
        const QString key = EntryKey(*entry);
        if (held.contains(key))
            continue;
        held.insert(key);
        // Re-adding an entry whose key the deletion log marks deleted records an add over that
        // deletion. Without it, the next merge would drop the entry again. This only happens once
        // the file has been read, as with noteDeleted.
        if (m_seen && m_deletions.IsDeleted(key)) {
            m_deletions.NoteAdded(key, now, ThisComputer());
            m_deletionsDirty = true;
        }
        // The next date and day count must be set before filing, because SortByDayCount orders by
        // them.
        UpdateOccurrence(*entry);
        KeyedList<clsInfoDate>& target = collectionFor(entry->DateType);
        // The temporary key lasts only until the sort below, which re-keys the collection "1",
        // "2", ...
        target.Add(NewTemporaryKey(target), entry);
        (&target == &m_countUp ? countUpAdded : countdownAdded) = true;
    }
    if (countdownAdded)
        SortByDayCount(m_countdown);
    if (countUpAdded)
        SortByDayCount(m_countUp);
    return saveChange(error);
}

bool Records::AddEntry(std::shared_ptr<clsInfoDate> entry, QString* error)
{
    return AddEntries({std::move(entry)}, error);
}

bool Records::ReplaceEntry(const clsInfoDate* old, std::shared_ptr<clsInfoDate> entry, QString* error)
{
    // When `old` is in neither collection, `from` is the count-up one, RemoveItem finds nothing,
    // oldKey stays empty and no deletion is noted.
    KeyedList<clsInfoDate>& from = m_countdown.Contains(old) ? m_countdown : m_countUp;
    // The key is taken before RemoveItem, since `old` may no longer be valid once the list lets go
    // of it.
    const QString oldKey = from.Contains(old) ? EntryKey(*old) : QString();
    // A change of kind leaves a gap in the other collection's keys; ordering it again closes it.
    if (from.RemoveItem(old) && &from != &collectionFor(entry->DateType))
        SortByDayCount(from);
    // An edit is a deletion of the old entry (so that another computer drops it too) and an add.
    if (!oldKey.isEmpty() && oldKey != EntryKey(*entry))
        noteDeleted({oldKey});
    return AddEntry(std::move(entry), error);
}

bool Records::RemoveEntries(const std::vector<const clsInfoDate*>& entries, QString* error)
{
    QStringList keys;
    // Keys are read before removal for the same reason. Pointers held by neither collection add no
    // key.
    for (const clsInfoDate* entry : entries) {
        if (m_countdown.Contains(entry) || m_countUp.Contains(entry))
            keys << EntryKey(*entry);
        if (!m_countdown.RemoveItem(entry))
            m_countUp.RemoveItem(entry);
    }
    noteDeleted(keys);
    // RefreshAll and the save run even when nothing was removed.
    RefreshAll();
    return saveChange(error);
}

void Records::noteDeleted(const QStringList& keys)
{
    // Deletions are noted only once the file has been read, because they are measured against that
    // version. The `left` set is built after removal, so a key that still has an equal entry is
    // not marked deleted.
    if (!m_seen || keys.isEmpty())
        return;
    // One of several equal entries deleted is no deletion of the key: the merge counts those.
    QSet<QString> left;
    for (const KeyedList<clsInfoDate>* c : {&m_countdown, &m_countUp}) {
        for (int i = 0; i < c->Count(); ++i)
            left.insert(EntryKey(*c->ItemAt(i)));
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString& key : keys) {
        if (!left.contains(key)) {
            m_deletions.NoteDeleted(key, now, ThisComputer());
            m_deletionsDirty = true;
        }
    }
}

bool Records::saveChange(QString* error)
{
    // Set before saving, so a failed save leaves DataDirty for a later SaveIfDirty.
    m_dirty = true;
    const bool saved = SaveData(error);
    if (saved)
        m_dirty = false;
    return saved;
}

QString Records::NewTemporaryKey(const KeyedList<clsInfoDate>& c) const
{
    // Sorting re-keys every collection "1", "2", ...; the prefix keeps temporary keys clear of those.
    for (qint64 n = c.Count() + 1;; ++n) {
        QString key = QStringLiteral("t") + QString::number(n);
        if (!c.ContainsKey(key))
            return key;
    }
}

namespace records_internal {

// Both collections are listed countdown first. The pointers are shared, not the entries.
RecordList recordsOf(const Records& r)
{
    RecordList out;
    out.reserve(size_t(r.CountdownItems().Count() + r.CountUpItems().Count()));
    for (const KeyedList<clsInfoDate>* c : {&r.CountdownItems(), &r.CountUpItems()}) {
        for (int i = 0; i < c->Count(); ++i)
            out.push_back(c->ItemAt(i));
    }
    return out;
}

std::shared_ptr<const std::vector<clsInfoDate>> baseOf(const RecordList& records)
{
    // Each entry is copied, giving a base that stays as it was however the collections change
    // later.
    std::vector<clsInfoDate> base;
    base.reserve(records.size());
    for (const auto& r : records)
        base.push_back(*r);
    return std::make_shared<const std::vector<clsInfoDate>>(std::move(base));
}

std::shared_ptr<const std::vector<clsInfoDate>> baseOf(const Records& r)
{
    std::vector<clsInfoDate> base;
    base.reserve(size_t(r.CountdownItems().Count() + r.CountUpItems().Count()));
    for (const KeyedList<clsInfoDate>* c : {&r.CountdownItems(), &r.CountUpItems()}) {
        for (int i = 0; i < c->Count(); ++i)
            base.push_back(*c->ItemAt(i));
    }
    return std::make_shared<const std::vector<clsInfoDate>>(std::move(base));
}

} // namespace records_internal

} // namespace memvela
