// ListText: the words a row of the list shows, shared by the window, the command line and reminders.
#pragma once

#include "records/clsInfoDate.h"

#include <QString>

namespace memvela {

// The age (birthday) or the anniversary's year (memorial day) at the next occurrence: the year of the
// next date minus the entry's year, both in the entry's own calendar. 0 for other kinds and below 1.
int AgeAtNext(const clsInfoDate& record);

// Column 1: the name; countdown rows add the next date, with showLunar the lunar date before it for a
// lunar entry ("奶奶生日 十月十二 2027-11-9"), and with showAge " N岁" / " N周年".
QString EntryText(const clsInfoDate& record, bool showAge = false, bool showLunar = false);
// Appends what EntryText gives to out.
void AppendEntryText(QString& out, const clsInfoDate& record, bool showAge = false, bool showLunar = false);

// "十月十二", "闰四月初一": the lunar month and day of a Gregorian day; empty outside the lunar table.
QString LunarDayText(Date day);

// The age column: "N岁" for a birthday, "N周年" for a memorial day, empty when AgeAtNext is 0.
QString AgeText(const clsInfoDate& record);

// ★今天★, 【明天】 or 〖后天〗 for 0, 1 or 2 days ahead; empty for any other count.
QString DayMark(int days);

// Column 2: "N天" for count-up rows; for countdown rows ★今天★, 【明天】, 〖后天〗 or "N天"; "已过N天"
// for a one-time entry N days past.
QString DayCountText(const clsInfoDate& record);
// Appends what DayCountText gives to out.
void AppendDayCountText(QString& out, const clsInfoDate& record);

} // namespace memvela
