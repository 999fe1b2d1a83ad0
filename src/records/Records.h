// Records: the user's entries (two keyed collections), the data file that keeps them, and the
// occurrence engine that derives next dates and day counts and keeps the collections in order.
#pragma once

#include "records/Clock.h"
#include "records/GbkText.h"
#include "records/KeyedList.h"
#include "records/clsInfoDate.h"
#include "sync/DeletionLog.h"
#include "sync/FileStamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace memvela {

class Records {
public:
    Records(QString dataFilePath, const Clock& clock);

    const Clock& clock() const { return m_clock; }
    const QString& dataFilePath() const { return m_dataFilePath; }

    // The entries, read-only: they change only through the operations below, which keep them in order
    // and the file in step.
    const KeyedList<clsInfoDate>& CountdownItems() const { return m_countdown; }
    const KeyedList<clsInfoDate>& CountUpItems() const { return m_countUp; }
    // Count-up entries -> CountUpItems, every other kind -> CountdownItems.
    const KeyedList<clsInfoDate>& CollectionFor(int dateType) const;
    // A next date moved since the last save.
    bool DataDirty() const { return m_dirty; }
    Date LastRefreshDate = kZeroDate;

    // Files new entries under temporary keys, each with its next date and day count, orders the
    // collections that got one and saves; false with the system's error text when the save fails (the
    // entries stay filed, and DataDirty stays set for the next save).
    bool AddEntries(const std::vector<std::shared_ptr<clsInfoDate>>& entries, QString* error = nullptr);
    bool AddEntry(std::shared_ptr<clsInfoDate> entry, QString* error = nullptr);
    // The entry in the list that is the same as entry (same EntryKey), which an add would skip; null if none.
    std::shared_ptr<clsInfoDate> SameEntry(const clsInfoDate& entry) const;
    // The editor's change: `old` leaves whichever collection holds it and `entry` is filed in its place.
    bool ReplaceEntry(const clsInfoDate* old, std::shared_ptr<clsInfoDate> entry, QString* error = nullptr);
    // Removes these very records (those still there), refreshes and saves.
    bool RemoveEntries(const std::vector<const clsInfoDate*>& entries, QString* error = nullptr);

    // A missing data file (nothing under its name, not even a link) is created whole through SafeWrite:
    // holding the seed entries for the window, empty when a load finds it missing. False with the
    // system's error text when it was missing and could not be created.
    bool SeedIfMissing(QString* error = nullptr);
    // Reads the data file (creating it empty when missing), refreshes and saves when a next date moved.
    // False with the system's error text when the file cannot be created or read; the collections stay
    // empty then, and a file that exists but could not be read is never overwritten during this run.
    bool LoadData(QString* error = nullptr);
    // Reads the data file and refreshes, in memory only: the file is never created, changed or saved.
    // False with the system's error text when it cannot be read (a missing file too).
    bool ReadData(QString* error = nullptr);
    // Files one line of the data file as a record; false when the line is a comment or is skipped.
    bool ParseRecordLine(const QString& line);
    // Rewrites the data file whole, atomically; false with the system's error text on failure. Once this
    // object has read the file, a save finds out first whether someone else changed it since this object
    // last read or wrote it, and then merges: the file as it is now, plus the entries added here since,
    // minus those deleted here since (an edit is both). The collections then hold what was saved.
    bool SaveData(QString* error = nullptr);
    // SaveData when DataDirty, which is cleared afterwards whatever the outcome.
    bool SaveIfDirty(QString* error = nullptr);
    // The failure text of the save at the end of the last LoadData, empty when it succeeded or none ran.
    const QString& LoadSaveError() const { return m_loadSaveError; }

    // Following a file that others change too (a sync tool, an import, another window).
    enum class Follow {
        Same,        // the file is the version this object last read or wrote
        Taken,       // another version, now in the collections (merged with changes made here, and saved
                     // when those changes had to be added to it)
        HalfWritten, // another version that reads worse than the last one (more lines skipped): not taken
        Failed,      // the merged list could not be saved (error says why)
    };
    Follow FollowDataFile(QString* error = nullptr);
    // FollowDataFile in three steps, so that the costly one (reading, parsing and merging a new version)
    // runs on another thread: PrepareFollow snapshots this object (null when it follows nothing),
    // RunFollow works on the job alone from any thread, and ApplyFollow takes the result in on this
    // object's thread, or looks again the ordinary way when a save or a change here came in between.
    struct FollowJob;
    std::shared_ptr<FollowJob> PrepareFollow() const;
    static void RunFollow(FollowJob& job);
    Follow ApplyFollow(FollowJob& job, QString* error = nullptr);
    // Adds to the collections the entries of each conflict copy beside the data file that they lack
    // (save those deleted somewhere), takes in the deletion log's copies, saves, and moves the copies out
    // of the folder as "数据.txt.merged-<time>.bak" (sync/SyncState). The number of entries added; the
    // copies put away in *moved. A copy is put away only once a save holds its entries. Only copies that
    // are safe to read are taken (sync/ConflictCopies), at most limit per look.
    int MergeConflictCopies(QStringList* moved = nullptr, QString* error = nullptr);
    // The same in three steps, the reading and parsing on another thread, as for FollowDataFile.
    static constexpr int kCopiesPerLook = 16;
    struct CopiesJob;
    std::shared_ptr<CopiesJob> PrepareCopies(int limit = kCopiesPerLook) const;
    static void RunCopies(CopiesJob& job);
    int ApplyCopies(CopiesJob& job, QStringList* moved = nullptr, QString* error = nullptr);
    // Whether the job left copies for another look.
    static bool MoreCopies(const CopiesJob& job);

    // The deletions known here: those made here and those that came with the file (sync/DeletionLog).
    const DeletionLog& Deletions() const { return m_deletions; }
    // How long a version that another writer rewrites in place must stay unchanged before it is taken;
    // how long a save waits for a version that is not whole before it fails.
    void SetSettleTime(int ms) { m_settleMs = ms; }
    void SetWholeWait(int ms) { m_wholeWaitMs = ms; }
    // Whether saves merge: the file was read by this object.
    bool FollowsDataFile() const { return m_seen; }

    // Finds a day that a year lacks (29 February in a common year, a lunar 30th in a month of 29 days) on
    // the day before in such years, instead of moving on to a year that has it. Off by default; a change
    // has every next date searched again at the next refresh.
    void SetShortMonthRule(bool on);
    bool ShortMonthRule() const { return m_shortMonth; }

    void UpdateOccurrence(clsInfoDate& record);
    void RefreshAll();
    // Ascending SortKey, equal keys in their current order; re-keys "1", "2", ...
    void SortByDayCount(KeyedList<clsInfoDate>& c);
    // DayCount, except that a past one-time entry comes after every coming date, the most recent first.
    static int SortKey(const clsInfoDate& record);

    QString NewTemporaryKey(const KeyedList<clsInfoDate>& c) const;

    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    static QString DataFileName();
    static const QString& SeedContent();
    // Backups beside the data file, named after it: "数据.txt.bak", then "数据.txt.1.bak" ...
    // "数据.txt.9.bak" (for "c.txt": "c.txt.bak", "c.txt.1.bak", ...).
    static constexpr int kBackupCount = 10;
    static QString BackupFileName(int index = 0);
    static QString BackupFileName(const QString& dataFileName, int index = 0);

private:
    KeyedList<clsInfoDate>& collectionFor(int dateType);
    // Saves a change to the entries; DataDirty is cleared when it succeeded.
    bool saveChange(QString* error);

    bool createIfMissing(QByteArrayView content, QString* error);
    // Fills the collections from the file, as it stands; the one reader of the data file.
    bool readFile(QString* error);
    enum class LineKind { Record, Repaired, Comment, Empty, Skipped }; // Repaired: filed, its date mended
    LineKind parseLine(QStringView line);
    struct ParseOutcome {
        int skipped = 0;      // lines that hold no entry and are no comment
        bool keepOld = false; // a save would write the file other than it was: backed up first
        bool lossy = false;
        bool recoded = false; // read as UTF-8: the file is to be written again in GBK
    };
    // Files the lines of the data file's bytes into the collections.
    ParseOutcome parseBytes(const QByteArray& bytes);
    // The version read or written now becomes the one that later changes are measured against.
    void noteSeen(const FileStamp& stamp, const QByteArray& bytes, int skipped);
    // A save found another version on disk (disk, with its stamp): the collections become that version
    // merged with what changed here since, and it becomes the base.
    void mergeWithDisk(const QByteArray& disk, const FileStamp& stamp);
    // Parses disk and merges it with mine (the entries here) against base; a version with more skipped
    // lines than seenSkipped is only marked half-written.
    struct Merged;
    static Merged mergeVersions(const QString& path, const Clock& clock, const QByteArray& disk,
                                const std::vector<clsInfoDate>& base,
                                const std::vector<std::shared_ptr<clsInfoDate>>& mine, int seenSkipped,
                                const DeletionLog& deletions);
    // Deletions: recorded for keys that left the list here, written beside the data file before it,
    // and applied to the list when they came from elsewhere (true when some entry left).
    void noteDeleted(const QStringList& keys);
    bool saveDeletions(QString* error);
    bool dropDeleted();
    void takeMerged(Merged& merged, const QByteArray& disk, const FileStamp& stamp);
    bool writeFile(QString* error);
    QString backupFilePath(int index) const;
    bool writeBackupIfPending(QString* error);

    QString m_dataFilePath;
    const Clock& m_clock;
    KeyedList<clsInfoDate> m_countdown;
    KeyedList<clsInfoDate> m_countUp;
    bool m_dirty = false;
    GbkText m_text;
    // Set when the file existed but could not be read: saving would replace data we never saw.
    bool m_saveRefused = false;
    QString m_refusalText;
    // The file's bytes as loaded, kept only while lines that the next save drops await their backup.
    QByteArray m_pendingBackup;
    bool m_backupPending = false;
    QString m_loadSaveError;
    // The mode of the data file when last seen as the user's own: what a save gives a file that takes
    // the name, whoever's file held it.
    int m_ownMode = 0600;
    bool m_shortMonth = false;
    bool m_searchAll = false; // the next refresh searches every next date again
    // The day a refresh counts from, read once for all its records: reading the system clock costs a
    // time-zone look-up, and a refresh that spans midnight must not count from two days.
    std::optional<Date> m_refreshDay;

    // The version of the file last read or written, and the entries it held.
    bool m_seen = false;
    FileStamp m_seenStamp;
    // Set exactly while m_seen is; shared with a follow job, never changed.
    std::shared_ptr<const std::vector<clsInfoDate>> m_base;
    int m_seenSkipped = 0;
    // What the look before a rename found when another version had taken the file's place.
    bool m_staleFound = false;
    QByteArray m_staleBytes;
    FileStamp m_staleStamp;
    // A version that another writer renamed in after that look, swapped out by the rename.
    bool m_swappedFound = false;
    QByteArray m_swappedBytes;
    DeletionLog m_deletions;
    FileStamp m_deletionsStamp;
    bool m_deletionsDirty = false;
    int m_settleMs = 300;
    int m_wholeWaitMs = 3000;
};

} // namespace memvela
