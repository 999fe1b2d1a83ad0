// PublishCommand: --publish-caldav, one publish of the data file to a CalDAV calendar.
#pragma once

#include "cli/ExchangeCommands.h"

namespace memvela {

// Publishes once: 0 and "已同步 N 项" on out when the calendar holds what the list holds; 1 and one
// line on err on a bad address, a refused login or an unreachable server. The data file is only read.
// Without passwordStdin the password comes from the desktop's secret store (the settings' login), and
// an empty user is the settings' user.
int PublishCalDavCommand(const CommandContext& context, const QString& url, const QString& user,
                         bool passwordStdin);

} // namespace memvela
