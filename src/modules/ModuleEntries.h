// The entry points of the late-loaded modules (system/LateModule), one per module, each named
// kModuleEntry, and the iCalendar module's second one for the window. Program and modules are built
// together from the same sources, so the C++ types passed mean the same on both sides.
#pragma once

#include "cli/CommandLine.h"

#include <QByteArray>
#include <QtGlobal>

namespace memvela {

// The window: everything from the application object to its end; the program's exit code.
using WindowModuleEntry = int (*)(int argc, char** argv, const CommandLine* options);
// --export-ics (the iCalendar module) and --publish-caldav (the calendar module): the command run and
// its output checked, as RunExchange does.
using CommandModuleEntry = int (*)(const ExchangeRequest* request, const CommandContext* context);

class Preferences;
class Records;
class WindowServices;
// The network module (libmemvela-net): the window's services, loaded after its first paint or at
// their first use; they live until the program ends.
using ServicesModuleEntry = WindowServices* (*)();
// The iCalendar module's export for the window (kIcsExportEntry): the entries as a .ics file's bytes.
using IcsExportEntry = void (*)(const Records* records, const Preferences* prefs, QByteArray* bytes,
                                int* exported);
inline constexpr char kIcsExportEntry[] = "memvela_ics_export";

} // namespace memvela

#define MEMVELA_MODULE_ENTRY extern "C" Q_DECL_EXPORT
