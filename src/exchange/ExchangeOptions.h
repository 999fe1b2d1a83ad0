// ExchangeOptions: the command-line options of the list, the exports and the imports, for the
// program's parser, and running the one given.
#pragma once

#include "exchange/ExchangeCommands.h"

#include <QCommandLineParser>

namespace memvela {

// --list, --view V, --days N, --export-ics FILE, --years N, --export-csv FILE, --import-csv FILE,
// --import-vcf FILE.
void AddExchangeOptions(QCommandLineParser& parser);

// True when the parsed command line asks for one of these actions instead of the window.
bool WantsExchange(const QCommandLineParser& parser);

// Runs the action asked for; the exit code (2 with a one-line message on err for options that do
// not fit together or values that are no number in range).
int RunExchange(const QCommandLineParser& parser, const CommandContext& context);

} // namespace memvela
