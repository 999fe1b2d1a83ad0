// CsvExchange: the entries as a spreadsheet table (UTF-8 with a byte-order mark, RFC 4180 quoting,
// header 类型,名称,年,月,日,历法,重复) and back. An import checks every row before it files any. An
// empty 年 is a date without a year; 历法 is 公历, 农历, 农历闰月 or a rule in words (腊月最后一天,
// 清明, 5月第二个星期日); 重复 is 每年 or 仅一次, and missing or empty means 每年. Tables with the
// old six-column header import as before.
#pragma once

#include "exchange/ImportEntries.h"

#include <QByteArray>

namespace memvela {

// Countdown entries, then count-up entries, in the collections' order.
QByteArray ExportCsv(const Records& records);

// Reads a table; on success entries holds every row. On failure entries is empty and problems names
// each bad row by its line in the file.
bool ParseCsvEntries(const QByteArray& bytes, std::vector<ImportedEntry>& entries, QStringList& problems);

// ParseCsvEntries, then FileEntries when every row is good: all rows or none.
ImportResult ImportCsv(Records& records, const QByteArray& bytes);

} // namespace memvela
