// IcsCommand: --export-ics, apart from the other commands: only it (and the calendar publish) needs
// libical, and it runs from a module of its own.
#include "cli/ExchangeCommands.h"

#include "exchange/IcsExport.h"
#include "prefs/Preferences.h"

namespace memvela {

int ExportIcsCommand(const CommandContext& c, const QString& file, int years)
{
    const auto records = ReadRecordsFor(c);
    if (!records)
        return 1;
    IcsOptions options = IcsOptionsFrom(Preferences(c.settings));
    options.years = years;
    int entries = 0;
    const QByteArray bytes = ExportIcs(*records, options, &entries);
    return WriteExport(c, file, bytes, entries);
}

} // namespace memvela
