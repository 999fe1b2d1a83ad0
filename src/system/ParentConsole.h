// Console output for a program without a console of its own.
#pragma once

#include <QIODevice>
#include <QString>

#include <cstdio>
#include <memory>

namespace memvela {

// Windows: a GUI program has no console, so what it prints would be lost. This borrows the console of
// the command prompt that started it (output already sent to a file or pipe stays there) and writes
// UTF-8 to it until the program ends. Started from Explorer there is no such console and nothing
// changes. Elsewhere it does nothing. Call before anything is printed.
void AttachParentConsole();

// Writes `text` to `stream` (stdout or stderr) and flushes it. A Windows console takes it as UTF-16
// through the console itself, which shows every character whatever its code page; a file, a pipe and
// every other system get UTF-8. False, with errno saying why, when it could not all be written.
bool WriteConsoleText(std::FILE* stream, const QString& text);

// The Windows console behind `stream` as a device for a QTextStream, which then shows every character
// as WriteConsoleText does; null for a file or a pipe, and elsewhere.
std::unique_ptr<QIODevice> ConsoleDevice(std::FILE* stream);

// The width in columns of the Windows console `stream` shows in; 0 for a file or a pipe, and
// elsewhere, where terminals wrap for themselves.
int ConsoleColumns(std::FILE* stream);

} // namespace memvela
