// TextDecoding: the text of a file that a spreadsheet or an address book wrote: UTF-8 (its byte-order
// mark dropped), or, when the bytes are no UTF-8, GB18030 as Chinese systems save "ANSI" text.
#pragma once

#include <QByteArray>
#include <QString>

namespace memvela {

QString DecodeExchangeText(const QByteArray& bytes);

} // namespace memvela
