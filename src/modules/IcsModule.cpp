// The iCalendar module: --export-ics, and the window's export to a .ics file, with libical.
#include "exchange/IcsExport.h"
#include "modules/ModuleEntries.h"

using namespace memvela;

MEMVELA_MODULE_ENTRY int memvela_module_main(const ExchangeRequest* r, const CommandContext* c)
{
    return FinishExchange(*c, ExportIcsCommand(*c, r->file, r->years));
}

MEMVELA_MODULE_ENTRY void memvela_ics_export(const Records* records, const Preferences* prefs,
                                             QByteArray* bytes, int* exported)
{
    *bytes = ExportIcs(*records, IcsOptionsFrom(*prefs), exported);
}

// Checked where they are built: the entries keep the types the program and the window call them by.
static_assert(std::is_same_v<decltype(&memvela_module_main), CommandModuleEntry>);
static_assert(std::is_same_v<decltype(&memvela_ics_export), IcsExportEntry>);
