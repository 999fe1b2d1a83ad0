// ExchangeActions: export and import from the settings dialog: the file dialogs, the format the file's
// name says, and the message that tells how it went.
#pragma once

#include "exchange/ImportEntries.h"

#include <QSettings>
#include <QString>

#include <functional>

class QWidget;

namespace memvela {

// Writes the entries to path: iCalendar for ".ics", CSV otherwise. False with the system's text, or why
// the iCalendar module could not be loaded; exported, when given, receives how many entries went into
// the file.
bool ExportToFile(const Records& records, QSettings& settings, const QString& path, QString* error,
                  int* exported = nullptr);
// Files the entries of path: vCard for ".vcf"/".vcard", CSV otherwise.
ImportResult ImportFromFile(Records& records, const QString& path);

// Ask for a file, then ExportToFile / ImportFromFile and show the outcome. The import calls redraw
// before its message whenever the entries may have changed (added, or taken back after a failed save),
// so that the list behind the message shows them as they are; it returns true when it added entries.
void ExportWithDialog(QWidget* parent, const Records& records, QSettings& settings);
bool ImportWithDialog(QWidget* parent, Records& records, QSettings& settings,
                      const std::function<void()>& redraw = {});

// Where the dialogs open: the folder last gone to while it exists, else the documents folder (the home
// folder where there is none).
QString ExchangeStartFolder(QSettings& settings);

} // namespace memvela
