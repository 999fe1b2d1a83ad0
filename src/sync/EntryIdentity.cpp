// EntryIdentity: the key text of an entry.
#include "sync/EntryIdentity.h"

namespace memvela {

namespace {

bool breaksLine(QChar c)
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

} // namespace

QString EntryKey(const clsInfoDate& entry)
{
    QString key = QStringLiteral("%1,%2,%3,%4,%5,")
                      .arg(entry.DateType)
                      .arg(entry.tYear)
                      .arg(entry.tMonth)
                      .arg(entry.tDay)
                      .arg(entry.isGL);
    // The name goes last, so a name can hold anything without making two keys alike.
    const qsizetype nameAt = key.size();
    key += entry.Tip;
    for (qsizetype i = nameAt; i < key.size(); ++i) {
        if (key[i] == u',')
            key[i] = u'，';
        else if (breaksLine(key[i]))
            key[i] = u' ';
    }
    return key;
}

} // namespace memvela
