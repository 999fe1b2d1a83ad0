// The network module: the window's services (the release check, the calendar publish and its settings
// group's calls, with Qt Network, libical and the secret store), loaded by the window once it has
// painted, or when one is first needed.
#include "modules/ModuleEntries.h"
#include "services/WindowServices.h"

using namespace memvela;

MEMVELA_MODULE_ENTRY WindowServices* memvela_module_main()
{
    return &Services();
}

static_assert(std::is_same_v<decltype(&memvela_module_main), ServicesModuleEntry>);
