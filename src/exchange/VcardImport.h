// VcardImport: birthdays and anniversaries from an address book's contacts (vCard 2.1, 3.0, 4.0 as
// phones and mail programs write them: folded lines, quoted-printable names, grouped properties).
#pragma once

#include "exchange/ImportEntries.h"

#include <QByteArray>

namespace memvela {

// A contact's birthday becomes the Gregorian birthday "<name>生日", its anniversary the memorial day
// "<name>纪念日"; a date without a year (--MMDD, or the stand-in year an address book names) becomes
// an entry without a year. Dates that cannot be read are left out and named in problems.
std::vector<ImportedEntry> ParseVcardEntries(const QByteArray& bytes, QStringList& problems);

// ParseVcardEntries, then FileEntries: what can be read is filed, the rest reported.
ImportResult ImportVcard(Records& records, const QByteArray& bytes);

} // namespace memvela
