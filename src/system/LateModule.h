// Parts of the program that only some starts need (the window, the iCalendar export, the calendar
// publish with its network stack) are shared libraries of their own, loaded when they are needed, so
// that `--list` maps neither Qt Gui nor Qt Network nor libical; the window in turn loads the network
// module, and the iCalendar module for an export, only after its first paint or when first asked.
#pragma once

#include "BuildConfig.h"

#include <QString>
#include <QStringList>

namespace memvela {

// The modules' file names, and the name of the one entry point each has (extern "C", src/modules).
inline constexpr char kWindowModule[] = MEMVELA_WINDOW_MODULE_FILE;
inline constexpr char kIcsModule[] = MEMVELA_ICS_MODULE_FILE;
inline constexpr char kCalDavModule[] = MEMVELA_CALDAV_MODULE_FILE;
inline constexpr char kNetModule[] = MEMVELA_NET_MODULE_FILE;
inline constexpr char kModuleEntry[] = "memvela_module_main";

// Where a module is looked for, in order: beside the program (a build tree, a portable copy, Windows),
// then the program's private library folder, given relative to the program's folder.
QStringList LateModulePlaces(const QString& programDir, const QString& fileName);

// The entry point `symbol` of module `fileName`, loaded for good (never unloaded: its objects live
// until the program ends). Null, with why in `error` in one line, when no place holds a module that
// loads and has it.
void* LoadLateModule(const QString& programDir, const QString& fileName, const char* symbol, QString* error);

// The running program's folder, without an application object.
QString ProgramDir(const char* argv0);

} // namespace memvela
