// The calendar module: --publish-caldav, with Qt Network and libical.
#include "cli/PublishCommand.h"
#include "modules/ModuleEntries.h"

using namespace memvela;

MEMVELA_MODULE_ENTRY int memvela_module_main(const ExchangeRequest* r, const CommandContext* c)
{
    return FinishExchange(*c, PublishCalDavCommand(*c, r->file, r->user, r->passwordStdin));
}

static_assert(std::is_same_v<decltype(&memvela_module_main), CommandModuleEntry>);
