// RecordsInternal: what the parts of Records share among themselves and show to nobody else: the entries
// as one list, the base copy and keys of a list, the deletion log's read, how settled a version found on
// disk is, an entry's line, and a merge's outcome.
#pragma once

#include "records/EntryIdentity.h"
#include "records/Records.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace memvela {

namespace records_internal {

// The deletion log beside the data file is small; a larger one is no log of ours.
inline constexpr qint64 kMaxDeletionLogBytes = qint64(16) * 1024 * 1024;

using RecordList = std::vector<std::shared_ptr<clsInfoDate>>;

RecordList recordsOf(const Records& r);

// A copy: the records themselves go on changing (next dates, day counts), the base never does.
std::shared_ptr<const std::vector<clsInfoDate>> baseOf(const RecordList& records);
// The same of the entries of r, read straight from its collections.
std::shared_ptr<const std::vector<clsInfoDate>> baseOf(const Records& r);

template <class List> std::vector<QString> keysOf(const List& list)
{
    std::vector<QString> keys;
    keys.reserve(list.size());
    for (const auto& r : list) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, clsInfoDate>)
            keys.push_back(EntryKey(r));
        else
            keys.push_back(EntryKey(*r));
    }
    return keys;
}

// Reads the deletion log beside a data file, when it is a regular file of sensible size: an empty log
// when there is none. False when it could not be read.
bool readDeletionLog(const QString& logPath, DeletionLog& log, FileStamp* stamp);

// How long to wait before a version found on disk can be called whole by its metadata and its last
// byte; 0 when it can. A version rewritten in place (the inode of the one seen) must have stayed
// unchanged for settleMs, one whose last line lacks its line end for much longer. The lines themselves
// are judged by the parse.
qint64 unsettledFor(const QByteArray& disk, const FileStamp& found, const FileStamp& seen, qint64 settleMs);

// How many unreadable lines a version found on disk may have before it counts as still being written:
// as many as the version last read, unless it has stood unchanged long enough to be what some writer
// meant. Then its unreadable lines are its own, skipped and kept in a backup as at a load, and saves go on.
int skippedAllowed(const FileStamp& found, int seenSkipped);

// An entry as a line of the data file, CR LF included, with eighth as its eighth field.
void appendEntryLine(std::string& out, const clsInfoDate& r, Date eighth, GbkText& codec);

} // namespace records_internal

// A new version of the file, merged with a side's entries: what a look computes before it takes anything.
struct Records::Merged {
    records_internal::RecordList result;      // the entries to hold from now on
    records_internal::RecordList diskRecords; // the disk's version, the new base
    ParseOutcome parsed;
    bool halfWritten = false;
    bool changedHere = false; // the result differs from the disk's version: it has to be saved
};

} // namespace memvela
