// Saving the data file whole through a temporary file, a piece at a time, the deletion log first; a
// version that another writer put there meanwhile is merged in, never written over.
#include "records/Records.h"

#include "records/RecordsInternal.h"
#include "records/SafeWrite.h"
#include "records/SystemErrorText.h"
#include "sync/MergeRule.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace memvela {

namespace {

// Bytes of the file written at a time.
constexpr size_t kSavePiece = size_t(1) << 18;

} // namespace

using namespace records_internal;

bool Records::SaveData(QString* error)
{
    if (m_saveRefused) {
        if (error)
            *error = m_refusalText;
        return false;
    }
    // The deletions travel first: a computer that gets the new list before them keeps the deleted
    // entries only until they arrive.
    if (!saveDeletions(error))
        return false;
    const auto started = std::chrono::steady_clock::now();
    const auto waited = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    };
    // Each turn merges with the version that another writer put there during the last one.
    for (int turn = 0; turn < 20;) {
        // The lines that this save drops go to the backup first; without it the save does not happen.
        if (!writeBackupIfPending(error))
            return false;
        const bool written = writeFile(error);
        if (written && !m_swappedFound && !m_staleFound)
            return true;
        if (!written && !m_staleFound)
            return false;
        ++turn;
        if (std::exchange(m_swappedFound, false)) {
            // Renamed in by another writer between the look and the rename, and swapped out by it: what
            // it holds that the list lacks is saved again with the list.
            Records theirs(m_dataFilePath, m_clock);
            theirs.parseBytes(m_swappedBytes);
            const RecordList other = recordsOf(theirs);
            const auto deleted = [this](const QString& k) { return m_deletions.IsDeleted(k); };
            for (int i : MissingEntries(keysOf(recordsOf(*this)), keysOf(other), deleted))
                collectionFor(other[size_t(i)]->DateType).Append(other[size_t(i)]);
            m_swappedBytes = QByteArray();
            RefreshAll();
            if (!m_staleFound)
                continue;
        }
        m_staleFound = false;
        // A version that is not whole yet is waited for, never merged: the list here stays as it is.
        for (;;) {
            qint64 wait = unsettledFor(m_staleBytes, m_staleStamp, m_seenStamp, m_settleMs);
            Merged merged;
            if (wait == 0) {
                merged = mergeVersions(m_dataFilePath, m_clock, m_staleBytes, *m_base, recordsOf(*this),
                                       skippedAllowed(m_staleStamp, m_seenSkipped), m_deletions);
                if (!merged.halfWritten) {
                    takeMerged(merged, m_staleBytes, m_staleStamp);
                    break;
                }
                wait = 100;
            }
            if (waited() + wait > m_wholeWaitMs) {
                if (error)
                    *error = QStringLiteral("数据文件正由另一个程序写入，还没写完：这次没有保存");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(wait, 250)));
            QByteArray disk;
            FileStamp found;
            const DiskVersion now = CompareWithDisk(m_dataFilePath, m_seenStamp, &disk, &found);
            if (now != DiskVersion::Changed)
                break; // back to the version seen, or gone: nothing to merge
            m_staleBytes = std::move(disk);
            m_staleStamp = found;
        }
        m_staleBytes = QByteArray();
    }
    if (error)
        *error = SystemErrorText(EBUSY);
    return false;
}

bool Records::saveDeletions(QString* error)
{
    if (!m_deletionsDirty)
        return true;
    const QString path = DeletionLog::PathFor(m_dataFilePath);
    DeletionLog onDisk;
    if (readDeletionLog(path, onDisk, nullptr))
        m_deletions.Merge(onDisk);
    const qint64 keepFrom =
        QDateTime::currentMSecsSinceEpoch() - qint64(DeletionLog::kKeepDays) * 24 * 3600 * 1000;
    const QByteArray bytes = m_deletions.Serialize(keepFrom);
    if (bytes != onDisk.Serialize(keepFrom) || !QFileInfo::exists(path)) {
        if (!WriteFileWhole(path, bytes, error, nullptr, FileModeOr(m_dataFilePath)))
            return false;
    }
    m_deletionsStamp = FileStamp::Stat(path);
    m_deletionsDirty = false;
    return true;
}

bool Records::writeFile(QString* error)
{
    // The lines go to the file a piece at a time: a million entries never exist as text a second time.
    std::string bytes;
    const int countdown = m_countdown.Count();
    const int total = countdown + m_countUp.Count();
    int next = 0;
    const auto record = [&](int i) -> const clsInfoDate* {
        return i >= total      ? nullptr
               : i < countdown ? m_countdown.ItemAt(i).get()
                               : m_countUp.ItemAt(i - countdown).get();
    };
    const auto nextPiece = [&](QByteArrayView& piece) {
        bytes.clear();
        for (; next < total && bytes.size() < size_t(kSavePiece); ++next) {
            // Sorted, the records lie all over the heap: ask for them a few lines ahead, and for their
            // names once they are here.
            if (const clsInfoDate* ahead = record(next + 16))
                __builtin_prefetch(ahead);
            if (const clsInfoDate* ahead = record(next + 8))
                __builtin_prefetch(ahead->Tip.constData());
            if (next < countdown)
                appendEntryLine(bytes, *m_countdown.ItemAt(next), m_countdown.ItemAt(next)->NextGLDate,
                                m_text);
            else
                appendEntryLine(bytes, *m_countUp.ItemAt(next - countdown),
                                m_countUp.ItemAt(next - countdown)->GLDate, m_text);
        }
        piece = QByteArrayView(bytes.data(), qsizetype(bytes.size()));
        return !bytes.empty();
    };

    ContentHash hash;
    const auto hashedPiece = [&](QByteArrayView& piece) {
        const bool more = nextPiece(piece);
        hash.Add(piece);
        return more;
    };
    // The look at the file and the rename come as one step, after the new file is complete on disk:
    // what another writer saved during this write is merged, never written over.
    FileStamp written;
    const QByteArray mergedWith = m_seenStamp.hash;
    const auto swapped = [&](const QString& swappedOut) {
        if (!m_seen)
            return;
        if (swappedOut.isEmpty()) {
            // No exchange: the file is looked at again right after the rename, and a version that
            // replaced this one in that moment is merged at the next turn.
            QByteArray disk;
            FileStamp found;
            FileStamp mine = written;
            mine.hash = hash.Result();
            if (CompareWithDisk(m_dataFilePath, mine, &disk, &found) == DiskVersion::Changed) {
                m_staleFound = true;
                m_staleBytes = std::move(disk);
                m_staleStamp = found;
            }
            return;
        }
        QFile out(swappedOut);
        if (!out.open(QIODevice::ReadOnly))
            return;
        QByteArray bytes = out.readAll();
        if (FileStamp::Hash(bytes) != mergedWith) {
            m_swappedFound = true;
            m_swappedBytes = std::move(bytes);
        }
    };
    const auto stillSeen = [&](const QString& finished) {
        if (m_seen) {
            QByteArray disk;
            FileStamp found;
            if (CompareWithDisk(m_dataFilePath, m_seenStamp, &disk, &found) == DiskVersion::Changed) {
                m_staleFound = true;
                m_staleBytes = std::move(disk);
                m_staleStamp = found;
                return false;
            }
        }
        // Renaming keeps size, time and inode: the stamp of the file about to take the name.
        written = FileStamp::Stat(finished);
        return true;
    };
    // The old file stays whole until the new one is complete on disk.
    m_swappedFound = false;
    // Another user's file in our file's place (a folder that others may write) does not lend us its mode.
    if (!WriteFilePieces(m_dataFilePath, hashedPiece, error, nullptr, m_ownMode, stillSeen,
                         m_seen ? AfterRename(swapped) : AfterRename()))
        return false;
    m_ownMode = FileModeOr(m_dataFilePath, m_ownMode);
    // An object that never read the file writes it as it always did, and follows nothing.
    if (!m_seen)
        return true;
    if (!written.exists)
        written = FileStamp::Stat(m_dataFilePath);
    written.hash = hash.Result();
    m_seenStamp = written;
    m_seenSkipped = 0;
    m_base = baseOf(*this);
    return true;
}

bool Records::SaveIfDirty(QString* error)
{
    if (!m_dirty)
        return true;
    const bool saved = SaveData(error);
    m_dirty = false;
    return saved;
}

} // namespace memvela
