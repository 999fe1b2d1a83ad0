// The entry points of the late-loaded modules (system/LateModule), one per module, each named
// kModuleEntry. Program and modules are built together from the same sources, so the C++ types passed
// mean the same on both sides.
#pragma once

#include "cli/CommandLine.h"

#include <QtGlobal>

namespace memvela {

// The window: everything from the application object to its end; the program's exit code.
using WindowModuleEntry = int (*)(int argc, char** argv, const CommandLine* options);
// --export-ics (the iCalendar module) and --publish-caldav (the calendar module): the command run and
// its output checked, as RunExchange does.
using CommandModuleEntry = int (*)(const ExchangeRequest* request, const CommandContext* context);

} // namespace memvela

#define MEMVELA_MODULE_ENTRY extern "C" Q_DECL_EXPORT
