// Conflict copies that a sync tool left beside the data file (and the deletion log): the entries they
// hold that the list lacks taken in, saved, and the copies put away.
#include "records/Records.h"

#include "records/RecordsInternal.h"
#include "sync/ConflictCopies.h"
#include "sync/MergeRule.h"
#include "sync/SyncState.h"

#include <QDateTime>
#include <QFileInfo>

namespace memvela {

using namespace records_internal;

struct Records::CopiesJob {
    QString path;
    const Clock* clock = nullptr;
    int limit = 0;
    // What it found: the copies of the data file, each as records, and the deletion log's copies.
    std::vector<QString> copies;
    std::vector<RecordList> copyRecords;
    std::vector<QString> logCopies;
    DeletionLog logs;
    bool more = false;
};

std::shared_ptr<Records::CopiesJob> Records::PrepareCopies(int limit) const
{
    if (!m_seen || m_saveRefused)
        return nullptr;
    auto job = std::make_shared<CopiesJob>();
    job->path = m_dataFilePath;
    job->clock = &m_clock;
    job->limit = limit;
    return job;
}

void Records::RunCopies(CopiesJob& job)
{
    bool more = false;
    for (ConflictCopy& c : ReadConflictCopies(job.path, job.limit, kMaxConflictCopyBytes, &more)) {
        Records copy(job.path, *job.clock);
        copy.parseBytes(c.bytes);
        job.copies.push_back(c.path);
        job.copyRecords.push_back(recordsOf(copy));
    }
    bool moreLogs = false;
    for (ConflictCopy& c :
         ReadConflictCopies(DeletionLog::PathFor(job.path), job.limit, kMaxDeletionLogBytes, &moreLogs)) {
        job.logs.Merge(DeletionLog::Parse(c.bytes));
        job.logCopies.push_back(c.path);
    }
    job.more = more || moreLogs;
}

int Records::ApplyCopies(CopiesJob& job, QStringList* moved, QString* error)
{
    // A sync tool renames the losing version to the copy's name before the winner takes the file's: in
    // that moment the copy is this side's own version, and its entries would seem to be here already.
    if (job.copies.empty() && job.logCopies.empty())
        return 0;
    if (m_saveRefused || !m_seen || !QFileInfo::exists(m_dataFilePath))
        return 0;
    const bool newDeletions = m_deletions.Merge(job.logs);
    if (newDeletions) {
        m_deletionsDirty = true;
        dropDeleted();
    }
    const auto deleted = [this](const QString& k) { return m_deletions.IsDeleted(k); };
    int added = 0;
    bool needsSave = newDeletions;
    for (const RecordList& theirs : job.copyRecords) {
        const std::vector<QString> keys = keysOf(theirs);
        for (int i : MissingEntries(keysOf(recordsOf(*this)), keys, deleted)) {
            collectionFor(theirs[size_t(i)]->DateType).Append(theirs[size_t(i)]);
            ++added;
        }
        // Held here but not yet in the file as saved: a copy goes away only once a save holds it all.
        needsSave = needsSave || !MissingEntries(keysOf(*m_base), keys, deleted).empty();
    }
    if (added > 0)
        RefreshAll();
    if (needsSave && !SaveData(error))
        return 0;
    const QDateTime now = QDateTime::currentDateTime();
    for (const std::vector<QString>* list : {&job.copies, &job.logCopies}) {
        for (const QString& path : *list) {
            const QString away = PutMergedCopyAway(path, m_dataFilePath, now);
            if (!away.isEmpty() && moved)
                *moved << away;
        }
    }
    return added;
}

bool Records::MoreCopies(const CopiesJob& job)
{
    return job.more;
}

int Records::MergeConflictCopies(QStringList* moved, QString* error)
{
    const std::shared_ptr<CopiesJob> job = PrepareCopies();
    if (!job)
        return 0;
    RunCopies(*job);
    return ApplyCopies(*job, moved, error);
}

} // namespace memvela
