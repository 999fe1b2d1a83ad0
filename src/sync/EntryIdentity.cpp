// EntryIdentity: the key text of an entry.
#include "sync/EntryIdentity.h"

#include "records/EntryName.h"

namespace memvela {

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
        else if (IsLineBreak(key[i]))
            key[i] = u' ';
    }
    return key;
}

} // namespace memvela
