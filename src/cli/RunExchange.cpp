// RunExchange: every command of the command line in one call, the late-loaded ones included (tests).
#include "cli/ExchangeOptions.h"
#include "cli/PublishCommand.h"

namespace memvela {

int RunExchange(const ExchangeRequest& r, const CommandContext& c)
{
    switch (r.action) {
    case ExchangeRequest::Action::ExportIcs:
        return FinishExchange(c, ExportIcsCommand(c, r.file, r.years));
    case ExchangeRequest::Action::PublishCalDav:
        return FinishExchange(c, PublishCalDavCommand(c, r.file, r.user, r.passwordStdin));
    default:
        return RunCoreExchange(r, c);
    }
}

} // namespace memvela
