// ExchangeOptions: the command-line options of the list, the exports and the imports, for the
// program's parser, what they ask for, and running it.
#pragma once

#include "cli/ExchangeCommands.h"

#include <QCommandLineParser>

namespace memvela {

struct ExchangeRequest {
    enum class Action { None, List, ExportIcs, ExportCsv, ImportCsv, ImportVcf, PublishCalDav };
    Action action = Action::None;
    QString file; // exports and imports
    int view = 0; // --list
    std::optional<int> days;
    int years = 10; // --export-ics
    QString user;   // --publish-caldav (its address is `file`): --user, --password-stdin
    bool passwordStdin = false;
};

// The options, their descriptions in English (the command line translates what it shows).
QList<QCommandLineOption> ExchangeOptions();

// --list, --view V, --days N, --export-ics FILE, --years N, --export-csv FILE, --import-csv FILE,
// --import-vcf FILE.
void AddExchangeOptions(QCommandLineParser& parser);

// What the parsed options ask for (Action::None: none of them is given); nothing, with a one-line
// message, when they do not fit together or a value is no number in its range.
std::optional<ExchangeRequest> ReadExchangeOptions(const QCommandLineParser& parser, QString* error);

// Runs the request; its exit code, 1 (with a message on err) when out could not take all it was given.
int RunExchange(const ExchangeRequest& request, const CommandContext& context);
// The same for the commands that need neither libical nor the network: --list, the CSV export and the
// imports (the others do nothing here). The program runs --export-ics and --publish-caldav from their
// modules, so that these starts never load what only those two need.
int RunCoreExchange(const ExchangeRequest& request, const CommandContext& context);
// What a command's exit `code` becomes once out is flushed: 1, with a message on err, when out could not
// take all it was given.
int FinishExchange(const CommandContext& context, int code);

} // namespace memvela
