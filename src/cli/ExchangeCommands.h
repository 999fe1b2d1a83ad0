// ExchangeCommands: the command-line actions on the data file (the list, exports, imports). Each takes
// the data file's path and the settings store, writes its output and messages to the streams given and
// returns the exit code: 0 done, 1 failed (a message on err says why). No window, no lock.
#pragma once

#include "records/Clock.h"
#include "records/Records.h"

#include <QSettings>
#include <QString>
#include <QTextStream>

#include <memory>
#include <optional>

namespace memvela {

struct CommandContext {
    QString dataFilePath;
    QSettings& settings;
    const Clock& clock;
    QTextStream& out;
    QTextStream& err;
};

// Rows of view 0..4, "column 1<TAB>column 2" a line; with maxDays only rows due within that many days.
// The data file is read only: never created, changed or saved.
int ListCommand(const CommandContext& context, int view, std::optional<int> maxDays);

// The exports write to file, or to out when file is "-", and then say so (DescribeExport) on out, or on
// err when out carried the export itself.
int ExportIcsCommand(const CommandContext& context, const QString& file, int years);
int ExportCsvCommand(const CommandContext& context, const QString& file);

// The data file read for a command, or null with the reason said on err.
std::unique_ptr<Records> ReadRecordsFor(const CommandContext& context);
// Writes an export as the exports above do; their exit code.
int WriteExport(const CommandContext& context, const QString& file, const QByteArray& bytes, int entries);

int ImportCsvCommand(const CommandContext& context, const QString& file);
int ImportVcfCommand(const CommandContext& context, const QString& file);

} // namespace memvela
