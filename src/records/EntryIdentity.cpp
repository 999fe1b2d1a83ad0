// EntryIdentity: the key text of an entry.
#include "records/EntryIdentity.h"

#include "records/EntryName.h"

#include <charconv>

namespace memvela {

QString EntryKey(const clsInfoDate& entry)
{
    // Built by hand: a merge makes a key for every entry of three lists of up to a million entries.
    char numbers[64];
    char* at = numbers;
    // Every calendar field other than 1 (Gregorian) and 2 (lunar leap month) means the lunar calendar.
    const int calendar = entry.isGL == 1 || entry.isGL == 2 ? entry.isGL : 0;
    for (const int v :
         {int(entry.DateType), int(entry.tYear), int(entry.tMonth), int(entry.tDay), calendar}) {
        at = std::to_chars(at, numbers + sizeof numbers, v).ptr;
        *at++ = ',';
    }
    QString key;
    key.reserve(qsizetype(at - numbers) + entry.Tip.size());
    key += QLatin1String(numbers, qsizetype(at - numbers));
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
