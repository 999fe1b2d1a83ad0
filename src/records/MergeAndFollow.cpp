// Following a data file that others change too: a version found on disk merged with the changes made
// here since the last one, whole or waited for, and the deletions made elsewhere applied.
#include "records/Records.h"

#include "records/RecordsInternal.h"
#include "sync/MergeRule.h"

#include <QDateTime>
#include <QHash>
#include <limits>

namespace memvela {

namespace {

// A version that another writer is still writing in place (the file keeps its inode) is taken once it
// has stayed unchanged this long; one whose last line lacks its line end only after much longer, since a
// writer may pause right there.
constexpr qint64 kUnendedSettleMs = 10000;

} // namespace

namespace records_internal {

qint64 unsettledFor(const QByteArray& disk, const FileStamp& found, const FileStamp& seen, qint64 settleMs)
{
    const bool ended = disk.isEmpty() || disk.endsWith('\n');
    const bool inPlace = found.inode != 0 && found.inode == seen.inode && found.device == seen.device;
    const qint64 need = !ended ? kUnendedSettleMs : inPlace ? settleMs : 0;
    if (need == 0)
        return 0;
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - found.modifiedNs / 1000000;
    if (age < 0)
        return ended ? 0 : need; // a time ahead of this clock: whole only when the last line is
    return age >= need ? 0 : need - age;
}

int skippedAllowed(const FileStamp& found, int seenSkipped)
{
    const qint64 age = QDateTime::currentMSecsSinceEpoch() - found.modifiedNs / 1000000;
    return age >= kUnendedSettleMs ? std::numeric_limits<int>::max() : seenSkipped;
}

} // namespace records_internal

using namespace records_internal;

bool Records::dropDeleted()
{
    bool dropped = false;
    for (KeyedList<clsInfoDate>* c : {&m_countdown, &m_countUp}) {
        std::vector<const clsInfoDate*> gone;
        for (int i = 0; i < c->Count(); ++i) {
            if (m_deletions.IsDeleted(EntryKey(*c->ItemAt(i))))
                gone.push_back(c->ItemAt(i).get());
        }
        for (const clsInfoDate* r : gone)
            c->RemoveItem(r);
        dropped = dropped || !gone.empty();
    }
    if (dropped)
        RefreshAll();
    return dropped;
}

Records::Merged Records::mergeVersions(const QString& path, const Clock& clock, const QByteArray& disk,
                                       const std::vector<clsInfoDate>& base, const RecordList& mine,
                                       int seenSkipped, const DeletionLog& deletions)
{
    Merged out;
    Records theirs(path, clock);
    out.parsed = theirs.parseBytes(disk);
    // A version that reads worse than the last is most likely still being written.
    if ((out.halfWritten = out.parsed.skipped > seenSkipped))
        return out;
    out.diskRecords = recordsOf(theirs);
    const std::vector<QString> diskKeys = keysOf(out.diskRecords);
    const std::vector<QString> mineKeys = keysOf(mine);
    const MergePlan plan = PlanMerge(keysOf(base), mineKeys, diskKeys,
                                     [&](const QString& k) { return deletions.IsDeleted(k); });

    // Records that stay keep their objects, so that the window's hold on them (the editor, the
    // selection) still names them: first the ones added here, then one for each equal entry on disk.
    std::vector<bool> taken(mine.size(), false);
    for (int i : plan.fromMine)
        taken[size_t(i)] = true;
    QHash<QString, std::vector<int>> unused;
    for (int i = int(mine.size()) - 1; i >= 0; --i) {
        if (!taken[size_t(i)])
            unused[mineKeys[size_t(i)]].push_back(i);
    }
    out.result.reserve(plan.fromDisk.size() + plan.fromMine.size());
    for (int i : plan.fromDisk) {
        auto it = unused.find(diskKeys[size_t(i)]);
        if (it != unused.end() && !it->empty()) {
            out.result.push_back(mine[size_t(it->back())]);
            it->pop_back();
        } else {
            out.result.push_back(out.diskRecords[size_t(i)]);
        }
    }
    for (int i : plan.fromMine)
        out.result.push_back(mine[size_t(i)]);
    out.changedHere = !plan.fromMine.empty() || plan.fromDisk.size() != out.diskRecords.size() ||
                      out.parsed.recoded;
    return out;
}

void Records::takeMerged(Merged& merged, const QByteArray& disk, const FileStamp& stamp)
{
    m_countdown.Clear();
    m_countUp.Clear();
    for (auto& r : merged.result)
        collectionFor(r->DateType).Append(std::move(r));
    // Next dates and day counts are derived: computed afresh for every entry, whichever side it came from.
    RefreshAll();

    // The base is now the disk's version: what this side changed is measured against it from here on.
    m_seenStamp = stamp;
    m_seenSkipped = merged.parsed.skipped;
    m_base = baseOf(merged.diskRecords);
    // Lines of the disk's version that a save drops are kept as a backup first, as at a load.
    if (merged.parsed.keepOld || merged.parsed.lossy) {
        m_backupPending = true;
        m_pendingBackup = disk;
    }
}

void Records::mergeWithDisk(const QByteArray& disk, const FileStamp& stamp)
{
    // A save takes whatever version is there, half-written or not: its lines that this save would drop
    // go to the backup first.
    Merged merged = mergeVersions(m_dataFilePath, m_clock, disk, *m_base, recordsOf(*this),
                                  std::numeric_limits<int>::max(), m_deletions);
    takeMerged(merged, disk, stamp);
}

Records::Follow Records::FollowDataFile(QString* error)
{
    // Neither the file nor the deletion log moved since last seen: the look would find the same version
    // and no deletion, so the list is not even copied for it (a look at start, or at every change in the
    // folder).
    if (m_seen && !m_saveRefused && FileStamp::Stat(m_dataFilePath).SameMetadata(m_seenStamp) &&
        FileStamp::Stat(DeletionLog::PathFor(m_dataFilePath)).SameMetadata(m_deletionsStamp))
        return Follow::Same;
    const std::shared_ptr<FollowJob> job = PrepareFollow();
    if (!job)
        return Follow::Same;
    RunFollow(*job);
    return ApplyFollow(*job, error);
}

struct Records::FollowJob {
    // What the look starts from, taken on the object's thread.
    QString path;
    const Clock* clock = nullptr;
    FileStamp seenStamp;
    int seenSkipped = 0;
    std::shared_ptr<const std::vector<clsInfoDate>> base;
    RecordList mine;
    int settleMs = 0;
    DeletionLog deletions;
    FileStamp deletionsStamp;
    // What it found.
    DiskVersion version = DiskVersion::Same;
    QByteArray disk;
    FileStamp found;
    bool unsettled = false;
    bool deletionsChanged = false;
    Merged merged;
};

std::shared_ptr<Records::FollowJob> Records::PrepareFollow() const
{
    if (!m_seen || m_saveRefused)
        return nullptr;
    auto job = std::make_shared<FollowJob>();
    job->path = m_dataFilePath;
    job->clock = &m_clock;
    job->seenStamp = m_seenStamp;
    job->seenSkipped = m_seenSkipped;
    job->base = m_base;
    job->mine = recordsOf(*this);
    job->settleMs = m_settleMs;
    job->deletions = m_deletions;
    job->deletionsStamp = m_deletionsStamp;
    return job;
}

void Records::RunFollow(FollowJob& job)
{
    // Only the job's own data: the base is immutable, and the entries' identifying fields are never
    // changed in place (an edit replaces the object).
    const QString logPath = DeletionLog::PathFor(job.path);
    if (!FileStamp::Stat(logPath).SameMetadata(job.deletionsStamp)) {
        DeletionLog log;
        if (readDeletionLog(logPath, log, &job.deletionsStamp))
            job.deletionsChanged = job.deletions.Merge(log);
    }
    job.version = CompareWithDisk(job.path, job.seenStamp, &job.disk, &job.found);
    if (job.version != DiskVersion::Changed)
        return;
    // Not whole yet by its metadata: looked at again later, unparsed.
    if ((job.unsettled = unsettledFor(job.disk, job.found, job.seenStamp, job.settleMs) > 0))
        return;
    job.merged = mergeVersions(job.path, *job.clock, job.disk, *job.base, job.mine,
                               skippedAllowed(job.found, job.seenSkipped), job.deletions);
}

Records::Follow Records::ApplyFollow(FollowJob& job, QString* error)
{
    if (!m_seen || m_saveRefused)
        return Follow::Same;
    // Saved, read or changed here while the job ran: its merge is out of date, so look again now.
    if (job.base != m_base || job.mine != recordsOf(*this))
        return FollowDataFile(error);
    // Deletions made elsewhere that reached this computer take their entries away here too.
    m_deletionsStamp = job.deletionsStamp;
    const bool newDeletions = m_deletions.Merge(job.deletions) || job.deletionsChanged;
    const auto takeDeletions = [&] {
        if (!newDeletions || !dropDeleted())
            return Follow::Same;
        return SaveData(error) ? Follow::Taken : Follow::Failed;
    };
    switch (job.version) {
    case DiskVersion::Same:
        if (job.seenStamp.hash == m_seenStamp.hash)
            m_seenStamp = job.seenStamp; // the metadata it settled by content
        return takeDeletions();
    case DiskVersion::Gone:
        // Nothing to take: the list stays, and the next save writes the file again.
        return takeDeletions();
    case DiskVersion::Changed:
        break;
    }
    if (job.unsettled || job.merged.halfWritten)
        return Follow::HalfWritten;
    const bool changedHere = job.merged.changedHere;
    takeMerged(job.merged, job.disk, job.found);
    if (changedHere && !SaveData(error))
        return Follow::Failed;
    return Follow::Taken;
}

} // namespace memvela
