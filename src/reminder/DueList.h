// DueList: what a reminder tells on a day. The countdown entries due within the days ahead and the
// count-up entries at a milestone (every hundredth day, every anniversary), nearest first, each as one
// line in the list's words, and the notification body and tray tooltip made of those lines.
#pragma once

#include "calendar/DateValue.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace memvela {

class Records;
struct clsInfoDate;

struct DueItem {
    int days = 0; // from today to the day, 0 today
    QString line; // "★今天★ 奶奶生日", "3天后 春节", "第300天 …", "5周年 …"
};

// The most lines a notification body shows; the rest are counted in its last line.
inline constexpr int kMaxBodyLines = 8;
// The lines under "Memvela" in the tray icon's tooltip.
inline constexpr int kTooltipLines = 3;

// "★今天★", "【明天】", "〖后天〗", then "N天后".
QString DaysAheadText(int days);

// The line of a countdown entry `days` ahead.
QString CountdownLine(const clsInfoDate& record, int days);
// The milestone line of a count-up entry on `today`, empty when today is none: "N周年" on the
// anniversary of its date (its own calendar; with the short-month rule, a day the year lacks falls on
// the day before), else "第N天" when the count since its date (day 1) is a multiple of 100.
QString CountUpLine(const clsInfoDate& record, Date today, bool shortMonthRule);

// Countdown entries 0..daysAhead days away and count-up milestones of today, nearest first; on equal
// days countdown entries before count-up ones, each in its collection's order. Counted from `today`,
// not from the records' last refresh.
std::vector<DueItem> DueItems(const Records& records, Date today, int daysAhead);

// One line per item; past kMaxBodyLines, the first kMaxBodyLines and "…等N项" (N: every item).
QString ReminderBody(const std::vector<DueItem>& items);
// The notification's title: what is due first when it is today or alone ("★今天★ 奶奶生日"), else how
// many are near ("3 个日子临近"); "Memvela" when nothing is.
QString ReminderTitle(const std::vector<DueItem>& items);
// "Memvela" and the first kTooltipLines lines; with more items due, "…等N项" (N: every item) after them.
QString TrayTooltip(const std::vector<DueItem>& items);

} // namespace memvela
