// VcardImport: unfolding, property lines, the date forms of BDAY and ANNIVERSARY.
#include "exchange/VcardImport.h"

#include "exchange/TextDecoding.h"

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
    QString n;
    std::vector<Property> dates;    // BDAY, anniversaries, labelled dates
    QHash<QString, QString> labels; // group -> X-ABLABEL
};

QByteArray quotedPrintable(QStringView text)
{
    QByteArray out;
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

bool isQuotedPrintable(const Property& p)
{
    const QString enc = p.params.value(QStringLiteral("ENCODING"));
    return enc.compare(u"QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0 ||
           p.params.value(QStringLiteral("TYPE")).contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive);
}

// The property's text: quoted-printable decoded in its charset, vCard escapes undone.
QString textValue(const Property& p)
{
    QString value = p.value;
    if (isQuotedPrintable(p)) {
        const QByteArray bytes = quotedPrintable(value);
        const QString charset = p.params.value(QStringLiteral("CHARSET"), QStringLiteral("UTF-8"));
        QStringDecoder decoder(charset.toLatin1().constData());
        value = decoder.isValid() ? decoder.decode(bytes) : DecodeExchangeText(bytes);
    }
    QString out;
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

// "item1.BDAY;VALUE=date:1950-01-01" -> its parts; false when the line has no ":".
bool splitProperty(const QString& line, Property& p)
{
    bool inQuotes = false;
    qsizetype colon = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            inQuotes = !inQuotes;
        else if (line[i] == u':' && !inQuotes) {
            colon = i;
            break;
        }
    }
    if (colon < 0)
        return false;
    p.value = line.mid(colon + 1);
    const QStringList parts = line.left(colon).split(u';');
    QString name = parts.front().trimmed();
    if (const qsizetype dot = name.indexOf(u'.'); dot >= 0) {
        p.group = name.left(dot).toLower();
        name = name.mid(dot + 1);
    }
    p.name = name.toUpper();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf(u'=');
        QString key = eq < 0 ? QStringLiteral("TYPE") : parts[i].left(eq).trimmed().toUpper();
        QString value = eq < 0 ? parts[i].trimmed() : parts[i].mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        if (p.params.contains(key))
            value = p.params.value(key) + u',' + value;
        p.params.insert(key, value);
    }
    return true;
}

// Logical lines: folded lines joined (a line starting with a blank continues the one before), and
// quoted-printable soft breaks ("=" at the end) joined as 2.1 writers use them.
std::vector<std::pair<int, QString>> unfold(const QString& text)
{
    std::vector<std::pair<int, QString>> lines;
    const QStringList physical = QString(text)
                                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                     .replace(u'\r', u'\n')
                                     .split(u'\n');
    bool softBreak = false;
    for (int i = 0; i < physical.size(); ++i) {
        const QString& raw = physical[i];
        if (!lines.empty() && (softBreak || (!raw.isEmpty() && (raw[0] == u' ' || raw[0] == u'\t')))) {
            QString& last = lines.back().second;
            if (softBreak)
                last.chop(1); // the "="
            last += softBreak ? raw.trimmed() : raw.mid(1);
        } else {
            lines.emplace_back(i + 1, raw);
        }
        const QString& current = lines.back().second;
        softBreak = current.endsWith(u'=') && current.contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive) &&
                    current.indexOf(u':') >= 0;
    }
    return lines;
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
    const QStringList n = c.n.split(u';');
    const QString family = n.value(0).trimmed();
    const QString given = n.value(1).trimmed();
    const bool latin = std::all_of(c.n.begin(), c.n.end(), [](QChar ch) { return ch.unicode() < 0x3000; });
    return latin ? QStringList({given, family}).join(u' ').trimmed() : family + given;
}

bool isAnniversary(const Contact& c, const Property& p)
{
    if (p.name == u"ANNIVERSARY" || p.name == u"X-ANNIVERSARY" || p.name == u"X-EVOLUTION-ANNIVERSARY" ||
        p.name == u"X-MS-ANNIVERSARY")
        return true;
    // Labelled dates: "_$!<Anniversary>!$_" in the group's X-ABLABEL.
    return p.name == u"X-ABDATE" && c.labels.value(p.group).contains(u"Anniversary", Qt::CaseInsensitive);
}

void takeContact(const Contact& c, std::vector<ImportedEntry>& entries, QStringList& problems)
{
    const QString name = contactName(c);
    for (const Property& p : c.dates) {
        const bool birthday = p.name == u"BDAY";
        if (!birthday && !isAnniversary(c, p))
            continue;
        const QString what = birthday ? QStringLiteral("生日") : QStringLiteral("纪念日");
        const QString who = name.isEmpty() ? QStringLiteral("（无名）") : name;
        const auto date = readDate(p);
        if (!date) {
            problems << QStringLiteral("第%1行：%2的%3“%4”无法识别，未导入")
                            .arg(p.line)
                            .arg(who, what, p.value.trimmed());
            continue;
        }
        if (date->year == 0) {
            problems << QStringLiteral("第%1行：%2的%3没有年份，未导入").arg(p.line).arg(who, what);
            continue;
        }
        if (name.isEmpty()) {
            problems << QStringLiteral("第%1行：联系人没有名字，%2未导入").arg(p.line).arg(what);
            continue;
        }
        ImportedEntry e;
        e.DateType = birthday ? 1 : 2;
        e.Tip = name + what;
        e.year = date->year;
        e.month = date->month;
        e.day = date->day;
        e.isGL = 1;
        e.line = p.line;
        entries.push_back(std::move(e));
    }
}

} // namespace

std::vector<ImportedEntry> ParseVcardEntries(const QByteArray& bytes, QStringList& problems)
{
    std::vector<ImportedEntry> entries;
    std::optional<Contact> contact;
    for (const auto& [lineNo, line] : unfold(DecodeExchangeText(bytes))) {
        Property p;
        if (!splitProperty(line, p))
            continue;
        p.line = lineNo;
        if (p.name == u"BEGIN" && p.value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            contact = Contact();
            contact->line = lineNo;
            continue;
        }
        if (!contact)
            continue;
        if (p.name == u"END" && p.value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            takeContact(*contact, entries, problems);
            contact.reset();
        } else if (p.name == u"FN") {
            contact->fn = textValue(p);
        } else if (p.name == u"N") {
            contact->n = textValue(p);
        } else if (p.name == u"X-ABLABEL") {
            contact->labels.insert(p.group, textValue(p));
        } else if (p.name == u"BDAY" || p.name.contains(u"ANNIVERSARY") || p.name == u"X-ABDATE") {
            contact->dates.push_back(std::move(p));
        }
    }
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
