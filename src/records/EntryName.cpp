// EntryName: control characters out of a name.
#include "records/EntryName.h"

#include <algorithm>

namespace memvela {

namespace {

enum class Fate { Keep, Blank, Drop };

Fate fateOf(char16_t u)
{
    if (u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x2028 || u == 0x2029)
        return Fate::Blank;
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
        return Fate::Drop;
    // Invisible marks that reorder or hide what follows them: U+202E shows "gpj.exe" as "exe.jpg".
    if ((u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
        u == 0xFEFF)
        return Fate::Drop;
    return Fate::Keep;
}

} // namespace

QString CleanEntryName(const QString& name)
{
    // Most names are clean: they come back as they are, without a copy.
    const auto first =
        std::find_if(name.begin(), name.end(), [](QChar c) { return fateOf(c.unicode()) != Fate::Keep; });
    if (first == name.end())
        return name;
    QString out;
    out.reserve(name.size());
    AppendCleanEntryName(out, name);
    return out;
}

void AppendCleanEntryName(QString& out, QStringView name)
{
    const auto first =
        std::find_if(name.begin(), name.end(), [](QChar c) { return fateOf(c.unicode()) != Fate::Keep; });
    out.append(name.data(), first - name.begin());
    for (auto it = first; it != name.end(); ++it) {
        switch (fateOf(it->unicode())) {
        case Fate::Keep:
            out += *it;
            break;
        case Fate::Blank:
            out += u' ';
            break;
        case Fate::Drop:
            break;
        }
    }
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
