// The program's command line: what it asks for, parsed before any window or application object exists,
// so that --help and --version need no display and touch no file.
#pragma once

#include "cli/ExchangeOptions.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace memvela {

// What the command line asks for. A new option is one field here and one entry in CommandLine.cpp.
struct CommandLine {
    QString dataFile; // --data FILE; empty: the usual place
    // --list, the exports and the imports: done instead of starting the window.
    ExchangeRequest exchange;
};

struct ParsedCommandLine {
    enum class Action {
        Run,   // start the program with `options`
        Print, // write `text` to stdout and end with exitCode (--help, --version)
        Fail,  // write `text` to stderr, the fault and a pointer to --help, and end with exitCode
    };
    Action action = Action::Run;
    CommandLine options;
    QString text;
    int exitCode = 0;
};

// The exit status of a command line that cannot be used.
inline constexpr int kUsageExitCode = 2;

// The help fits a terminal this wide, or a narrower one it is given, down to kNarrowestHelp.
inline constexpr int kHelpColumns = 80;
inline constexpr int kNarrowestHelp = 40;

// `arguments` starts with the program name, as argv does. Qt's own window-system options (-platform,
// -session, -style, ...) are accepted and left for QApplication. The help and the messages are in Chinese
// for a Chinese locale (the system's when none is given), in English otherwise.
ParsedCommandLine ParseCommandLine(const QStringList& arguments);
ParsedCommandLine ParseCommandLine(const QStringList& arguments, const QLocale& locale,
                                   int columns = kHelpColumns);

// argv as text: file names in the local 8-bit encoding, as the system hands them over.
QStringList ArgumentList(int argc, char** argv);

} // namespace memvela
