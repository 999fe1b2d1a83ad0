// CsvExchange: the entries as a spreadsheet table (UTF-8 with a byte-order mark, RFC 4180 quoting,
// header 类型,名称,年,月,日,历法) and back. An import checks every row before it files any.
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
