// The text of the autostart value, and whether a stored one starts this program.
#pragma once

#include <QString>

namespace memvela {

// Windows reads a Run value as a command line: an unquoted path with a space in it would start another
// program, or none. Quoted there; the desktop entry elsewhere does its own quoting, so the path stays plain.
QString AutoStartValue(const QString& exePath);

// Surrounds a path with double quotes, as a command line takes it.
QString QuotedRunCommand(const QString& exePath);

// The program a stored value names: the text inside one pair of surrounding double quotes, or the whole
// text when it is not quoted (values written before the quoting).
QString RunCommandProgram(const QString& value);

// True when the stored value, quoted or not, names exePath; letter case does not count, as for paths there.
bool RunValueStartsProgram(const QString& value, const QString& exePath);

} // namespace memvela
