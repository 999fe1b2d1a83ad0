// DataLine: a line of the data file read straight from its bytes. Nearly every line is plain: eight
// fields, only the name beyond ASCII, numbers written as a save writes them. Such a line needs neither
// a decoded copy of itself nor a text per field; every other line is read from its decoded text as before.
#pragma once

#include "records/GbkText.h"
#include "records/TextBlocks.h"
#include "records/clsInfoDate.h"

#include <QByteArrayView>

namespace memvela {

enum class DataLineRead {
    Record,   // record holds the entry
    Repaired, // record holds the entry, a date of it mended: the line as it was is kept in a backup
    Comment,
    Empty,
    Skipped, // holds no entry and is no comment
    AsText,  // to be read from its decoded text: some number is not written plainly, a field other than
             // the name is beyond ASCII, or the name is no whole text
};

// Reads one line (without its line end) of a GBK data file, with the rules of the text reading: the
// same entry, the same repairs and the same skips. record is written only for Record and Repaired. The
// name goes into names when given, else into a string of its own.
DataLineRead ReadDataLine(QByteArrayView line, GbkText& codec, clsInfoDate& record,
                          TextBlocks* names = nullptr);

} // namespace memvela
