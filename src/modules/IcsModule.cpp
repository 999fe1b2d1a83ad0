// The iCalendar module: --export-ics, with libical.
#include "modules/ModuleEntries.h"

using namespace memvela;

MEMVELA_MODULE_ENTRY int memvela_module_main(const ExchangeRequest* r, const CommandContext* c)
{
    return FinishExchange(*c, ExportIcsCommand(*c, r->file, r->years));
}

// Checked where it is built: the entry keeps the type the program calls it by.
static_assert(std::is_same_v<decltype(&memvela_module_main), CommandModuleEntry>);
