// TerminationSignals: a session that ends sends SIGTERM (a terminal SIGHUP or SIGINT); the program then
// closes as if asked through its own menu, so what it keeps on closing is kept.
#pragma once

#include <functional>

namespace memvela {

// Runs `close` in the event loop when one of those signals arrives. Call once, with an application object
// in place. Does nothing on Windows, where no such signal comes.
void CloseOnTerminationSignals(std::function<void()> close);

} // namespace memvela
