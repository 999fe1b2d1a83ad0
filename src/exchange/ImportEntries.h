// ImportEntries: what every importer hands over (entries read from a file, with the line each came
// from) and the one step that files them as the editor's confirm would, leaving out those already there.
#pragma once

#include "records/Records.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace memvela {

struct ImportedEntry {
    int32_t DateType = 1;
    QString Tip;
    int year = 0; // 0 no year, below 0 a rule: the data file's codes (records/DateRule.h)
    int month = 0;
    int day = 0;
    int isGL = 1;
    int line = 0; // where it started in its file, for messages
    QString who;  // whom it is about (a contact's name), for messages; may be empty
};

struct ImportResult {
    bool ok = false;      // false: nothing was added (the file was refused) or the save failed
    bool saveFailed = false; // the entries could not be saved: none was imported
    int added = 0;        // entries filed
    int duplicates = 0;   // entries left out because the list holds them already
    QStringList problems; // one line per refused or skipped entry or file fault, in the user's words
};

// The record that confirming the editor with these values files; nothing, with the editor's message,
// when the date breaks its rules (a day that no year has, a one-time entry without a year). The name is
// cleaned as the editor cleans it (CleanEntryName) and its commas become "，" as the data file needs.
std::optional<clsInfoDate> EntryRecord(const ImportedEntry& entry, QString* why = nullptr);

// Files every entry that is not there yet (same kind, name, date and calendar: Gregorian, lunar, lunar
// leap month) as the editor does (occurrence, collection, order) and saves once when any was added.
// result.problems keeps what the caller collected; a failed save sets ok to false.
void FileEntries(Records& records, const std::vector<ImportedEntry>& entries, ImportResult& result);

// "导入 N 项" ("未导入" when the save failed) with the duplicates and problems
// after it, one per line: the first kShownProblems of them, then "…及另外 N 项".
inline constexpr qsizetype kShownProblems = 20;
QString DescribeImport(const ImportResult& result);

} // namespace memvela
