// EntryName: control characters out of a name.
#include "records/EntryName.h"

namespace memvela {

QString CleanEntryName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f')
            out += u' ';
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            continue;
        else
            out += c;
    }
    return out;
}

bool IsLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace memvela
