// Console output for a program without a console of its own.
#pragma once

namespace memvela {

// Windows: a GUI program has no console, so what it prints would be lost. This borrows the console of
// the command prompt that started it (output already sent to a file or pipe stays there) and writes
// UTF-8 to it until the program ends. Started from Explorer there is no such console and nothing
// changes. Elsewhere it does nothing. Call before anything is printed.
void AttachParentConsole();

} // namespace memvela
