// XDG autostart desktop entries: where they live, how one is written for a program, and which program
// an existing one starts. Exec quoting follows the Desktop Entry rules.
#pragma once

#include <QByteArray>
#include <QString>

namespace memvela {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset or not absolute.
QString AutostartDir();

// A complete entry that starts `program` (an absolute path) at logon, in UTF-8.
QByteArray AutostartEntryText(const QString& name, const QString& program);

// The Exec value that starts exactly `program`: quoted and escaped for a desktop entry value, behind
// env when the path holds a percent sign.
QString QuoteExecProgram(const QString& program);

// The program that an entry starts, unquoted; the Exec command line as stored when it holds more than
// the program or cannot be parsed; empty when the entry is hidden or has no or an empty Exec.
QString ProgramFromAutostartEntry(const QByteArray& content);

} // namespace memvela
