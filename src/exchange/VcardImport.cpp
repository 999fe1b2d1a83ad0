// VcardImport: unfolding, property lines, the date forms of BDAY and ANNIVERSARY.
#include "exchange/VcardImport.h"

#include "exchange/TextDecoding.h"
#include "records/EntryKind.h"
#include "records/EntryName.h"

#include <QHash>
#include <QStringDecoder>

namespace memvela {

namespace {

struct Property {
    QString group;                  // "item1" of "item1.X-ABDATE", lower case
    QString name;                   // upper case, without its group
    QHash<QString, QString> params; // names upper case; a bare 2.1 parameter ("QUOTED-PRINTABLE") as TYPE
    QString value;                  // as written, escapes and encodings still in place
    int line = 0;
};

struct Contact {
    int line = 0;
    QString fn;
    QStringList n;                  // family, given, additional, prefixes, suffixes; escapes undone
    std::vector<Property> dates;    // BDAY, anniversaries, labelled dates
    QHash<QString, QString> labels; // group -> X-ABLABEL
};

QByteArray quotedPrintable(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'=' && i + 2 < text.size()) {
            bool ok = false;
            const int byte = text.sliced(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(byte);
                i += 2;
                continue;
            }
        }
        out += c.unicode() < 0x80 ? char(c.unicode()) : '?';
    }
    return out;
}

bool hasParam(const Property& p, QStringView value)
{
    return p.params.value(QStringLiteral("ENCODING")).compare(value, Qt::CaseInsensitive) == 0 ||
           p.params.value(QStringLiteral("TYPE")).contains(value, Qt::CaseInsensitive);
}

bool isQuotedPrintable(const Property& p)
{
    return hasParam(p, u"QUOTED-PRINTABLE");
}

// ENCODING=b (3.0) or BASE64 (2.1).
bool isBase64(const Property& p)
{
    return hasParam(p, u"B") || hasParam(p, u"BASE64");
}

// The value with its transfer encoding undone, in its charset; escapes still in place.
QString decodedValue(const Property& p)
{
    QByteArray bytes;
    if (isQuotedPrintable(p))
        bytes = quotedPrintable(p.value);
    else if (isBase64(p))
        bytes = QByteArray::fromBase64(p.value.trimmed().toLatin1());
    else
        return p.value;
    const QString charset = p.params.value(QStringLiteral("CHARSET"));
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return DecodeExchangeText(bytes);
}

// RFC 6350's escapes: \\ \, \; and \n; a line break becomes a blank, since a name is one line.
QString unescaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += next == u'n' || next == u'N' ? QChar(u' ') : next;
        } else {
            out += value[i];
        }
    }
    return out.trimmed();
}

QString textValue(const Property& p)
{
    return unescaped(decodedValue(p));
}

// A structured value's components, split at the semicolons that are not escaped.
QStringList components(const Property& p)
{
    const QString value = decodedValue(p);
    QStringList parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\')
            ++i;
        else if (value[i] == u';') {
            parts << unescaped(QStringView(value).sliced(from, i - from));
            from = i + 1;
        }
    }
    parts << unescaped(QStringView(value).sliced(std::min(from, value.size())));
    return parts;
}

// Finds the ":" that ends a logical line's name and parameters while the line grows, looking at each
// character once.
struct ColonScan {
    qsizetype scanned = 0;
    bool inQuotes = false;
    qsizetype colon = -1;

    void advance(QStringView line)
    {
        for (; colon < 0 && scanned < line.size(); ++scanned) {
            if (line[scanned] == u'"')
                inQuotes = !inQuotes;
            else if (line[scanned] == u':' && !inQuotes)
                colon = scanned;
        }
    }
};

// "item1.BDAY;VALUE=date:1950-01-01" -> its parts; false when the line has no ":".
bool splitProperty(const QString& line, Property& p)
{
    ColonScan scan;
    scan.advance(line);
    const qsizetype colon = scan.colon;
    if (colon < 0)
        return false;
    p.value = line.mid(colon + 1);
    const QList<QStringView> parts = QStringView(line).left(colon).split(u';');
    QString name = parts.front().trimmed().toString();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
        p.group = name.left(dot).toLower();
        name = name.mid(dot + 1);
    }
    p.name = name.toUpper();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf(u'=');
        const QString key =
            eq < 0 ? QStringLiteral("TYPE") : parts[i].left(eq).trimmed().toString().toUpper();
        QStringView value = eq < 0 ? parts[i].trimmed() : parts[i].mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        // A parameter given again adds its value to the list, in place.
        if (const auto it = p.params.find(key); it != p.params.end()) {
            it->append(u',');
            it->append(value);
        } else {
            p.params.insert(key, value.toString());
        }
    }
    return true;
}

// Logical lines, each handed to `take` with the number of its first physical line as soon as it is
// complete: folded lines joined (a line starting with a blank continues the one before), and
// quoted-printable soft breaks ("=" at the end) joined as 2.1 writers use them. One pass over the text.
template <class Take> void unfold(const QString& text, Take take)
{
    QString logical;
    int logicalLine = 0; // 0: none yet
    ColonScan scan;      // of the logical line
    bool qp = false;
    bool softBreak = false;
    const qsizetype n = text.size();
    int lineNo = 0;
    for (qsizetype start = 0; start <= n;) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView raw = QStringView(text).sliced(start, end - start);
        ++lineNo;
        const bool folded = !raw.isEmpty() && (raw[0] == u' ' || raw[0] == u'\t');
        if (logicalLine > 0 && (softBreak || folded)) {
            if (softBreak)
                logical.chop(1); // the "=", after the colon
            logical += softBreak ? raw.trimmed() : raw.sliced(1);
        } else {
            if (logicalLine > 0)
                take(logicalLine, logical);
            logical = raw.toString();
            logicalLine = lineNo;
            scan = ColonScan();
            qp = false;
        }
        if (scan.colon < 0) {
            scan.advance(logical);
            qp = scan.colon >= 0 &&
                 QStringView(logical).left(scan.colon).contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive);
        }
        softBreak = qp && logical.endsWith(u'=');
        if (end >= n)
            break;
        start = end + (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n' ? 2 : 1);
    }
    if (logicalLine > 0)
        take(logicalLine, logical);
}

struct ReadDate {
    int year = 0; // 0: none given
    int month = 0;
    int day = 0;
};

// 19500101, 1950-01-01, 1950-01-01T08:00:00Z, --0101, --01-01; nothing when unreadable.
std::optional<ReadDate> readDate(const Property& p)
{
    QString v = p.value.trimmed();
    if (const qsizetype t = v.indexOf(u'T'); t >= 0)
        v = v.left(t);
    ReadDate d;
    bool ok = true;
    const auto num = [&](QStringView s) {
        bool good = false;
        const int n = s.toInt(&good);
        for (const QChar c : s)
            good = good && c.isDigit();
        ok = ok && good;
        return n;
    };
    if (v.startsWith(QStringLiteral("--"))) {
        const QString md = v.mid(2).remove(u'-');
        if (md.size() != 4)
            return std::nullopt;
        d.month = num(QStringView(md).left(2));
        d.day = num(QStringView(md).mid(2));
    } else {
        const QString ymd = QString(v).remove(u'-');
        if (ymd.size() != 8 || (v.contains(u'-') && v.size() != 10))
            return std::nullopt;
        d.year = num(QStringView(ymd).left(4));
        d.month = num(QStringView(ymd).mid(4, 2));
        d.day = num(QStringView(ymd).mid(6));
    }
    if (!ok)
        return std::nullopt;
    // Address books that cannot store a missing year write a stand-in and name it.
    if (const QString omit = p.params.value(QStringLiteral("X-APPLE-OMIT-YEAR")); !omit.isEmpty()) {
        if (omit.toInt() == d.year)
            d.year = 0;
    }
    return d;
}

QString contactName(const Contact& c)
{
    if (!c.fn.isEmpty())
        return c.fn;
    // N: family;given;additional;prefixes;suffixes
    const QString family = c.n.value(0).trimmed();
    const QString given = c.n.value(1).trimmed();
    const auto latin = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar ch) { return ch.unicode() < 0x3000; });
    };
    return latin(family) && latin(given) ? QStringList({given, family}).join(u' ').trimmed() : family + given;
}

bool isAnniversary(const Contact& c, const Property& p)
{
    if (p.name == u"ANNIVERSARY" || p.name == u"X-ANNIVERSARY" || p.name == u"X-EVOLUTION-ANNIVERSARY" ||
        p.name == u"X-MS-ANNIVERSARY")
        return true;
    // Labelled dates: "_$!<Anniversary>!$_" in the group's X-ABLABEL.
    return p.name == u"X-ABDATE" && c.labels.value(p.group).contains(u"Anniversary", Qt::CaseInsensitive);
}

// The text cut to at most limit characters, "…" marking the cut.
QString cut(const QString& text, qsizetype limit)
{
    return text.size() <= limit ? text : text.left(limit - 1) + u'…';
}

// A contact's name goes into an entry for each of its dates: a name longer than this is cut, so that a
// contact with a huge name and many dates costs their sum, not their product.
constexpr qsizetype kNameLimit = 256;
// What a message quotes of a name or a value.
constexpr qsizetype kQuoteLimit = 40;

void takeContact(const Contact& c, std::vector<ImportedEntry>& entries, QStringList& problems)
{
    // Cleaned and cut once for all the contact's dates; the entries share the two texts.
    const QString name = cut(CleanEntryName(contactName(c)).trimmed(), kNameLimit);
    // Messages reach a terminal: no control character from the file goes with them.
    const QString who = name.isEmpty() ? QStringLiteral("（无名）") : cut(name, kQuoteLimit);
    const QString birthdayTip = name + QStringLiteral("生日");
    const QString anniversaryTip = name + QStringLiteral("纪念日");
    for (const Property& p : c.dates) {
        const bool birthday = p.name == u"BDAY";
        if (!birthday && !isAnniversary(c, p))
            continue;
        const QString what = birthday ? QStringLiteral("生日") : QStringLiteral("纪念日");
        const auto date = readDate(p);
        if (!date) {
            problems << QStringLiteral("第%1行 %2：%3“%4”无法识别，未导入")
                            .arg(p.line)
                            .arg(who, what, cut(CleanEntryName(p.value.trimmed()), kQuoteLimit));
            continue;
        }
        if (name.isEmpty()) {
            problems << QStringLiteral("第%1行：联系人没有名字，%2未导入").arg(p.line).arg(what);
            continue;
        }
        ImportedEntry e;
        e.DateType = birthday ? kBirthday : kMemorialDay;
        e.Tip = birthday ? birthdayTip : anniversaryTip;
        e.year = date->year; // 0: --MMDD, a date without a year
        e.month = date->month;
        e.day = date->day;
        e.isGL = 1;
        e.line = p.line;
        e.who = who;
        entries.push_back(std::move(e));
    }
}

} // namespace

std::vector<ImportedEntry> ParseVcardEntries(const QByteArray& bytes, QStringList& problems)
{
    std::vector<ImportedEntry> entries;
    std::optional<Contact> contact;
    unfold(DecodeExchangeText(bytes), [&](int lineNo, const QString& line) {
        Property p;
        if (!splitProperty(line, p))
            return;
        p.line = lineNo;
        if (p.name == u"BEGIN" && p.value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            contact = Contact();
            contact->line = lineNo;
            return;
        }
        if (!contact)
            return;
        if (p.name == u"END" && p.value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            takeContact(*contact, entries, problems);
            contact.reset();
        } else if (p.name == u"FN") {
            contact->fn = textValue(p);
        } else if (p.name == u"N") {
            contact->n = components(p);
        } else if (p.name == u"X-ABLABEL") {
            contact->labels.insert(p.group, textValue(p));
        } else if (p.name == u"BDAY" || p.name.contains(u"ANNIVERSARY") || p.name == u"X-ABDATE") {
            contact->dates.push_back(std::move(p));
        }
    });
    // A last contact without its END line still counts.
    if (contact)
        takeContact(*contact, entries, problems);
    if (entries.empty() && problems.isEmpty())
        problems << QStringLiteral("文件中没有带生日或纪念日的联系人");
    return entries;
}

ImportResult ImportVcard(Records& records, const QByteArray& bytes)
{
    ImportResult result;
    const std::vector<ImportedEntry> entries = ParseVcardEntries(bytes, result.problems);
    FileEntries(records, entries, result);
    return result;
}

} // namespace memvela
