// EntryName: the one rule for the text of an entry's name, whichever way it comes in (the editor, a CSV
// table, an address book). A name is one line of plain text: it shows in the list, in notifications and
// in the command line's "name<TAB>days" rows, where a control character would break the row or drive
// the terminal.
#pragma once

#include <QString>

namespace memvela {

// C0 and C1 control characters (NUL, ESC, DEL, U+0080..U+009F, ...), the bidirectional controls
// (U+202A..U+202E, U+2066..U+2069) and the invisible marks (U+200B..U+200F, U+FEFF) removed; a tab or a
// line break (U+2028, U+2029 too) becomes a blank. A clean name comes back as it is.
// Names read from the data file keep their bytes there (a save writes them as read); they pass this
// rule wherever they leave for a person or another program: the list, reminders, the command line,
// exports.
QString CleanEntryName(const QString& name);
// Appends what CleanEntryName gives for name to out, without a copy of its own.
void AppendCleanEntryName(QString& out, QStringView name);

// A name is one field of one line: a line break inside it would split the entry on the next load.
bool IsLineBreak(QChar c);

} // namespace memvela
