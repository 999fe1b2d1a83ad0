// The data file's line: eight comma-separated fields, read into an entry and written from one.
#include "records/Records.h"

#include "records/EntryName.h"
#include "records/RecordsInternal.h"
#include "records/WholeNumber.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace memvela {

namespace {

// Whether a number is written as a save writes it back: digits, a minus sign before a value below zero,
// no leading zero. Anything else (a point, an exponent, blanks) is rewritten, and a rounded value changes.
bool writtenAsSaved(QStringView text)
{
    const qsizetype sign = !text.isEmpty() && text.front() == u'-' ? 1 : 0;
    if (text.size() == sign || (text.size() > sign + 1 && text[sign] == u'0') ||
        (sign && text.sliced(sign) == u"0"))
        return false;
    for (qsizetype i = sign; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

std::optional<int16_t> int16Field(QStringView text, bool* rewritten)
{
    const auto v = WholeNumber(text, INT16_MIN, INT16_MAX);
    if (v && !writtenAsSaved(text))
        *rewritten = true;
    return v ? std::optional<int16_t>(int16_t(*v)) : std::nullopt;
}

// A date field, or 1 January of the entry's year when the field holds no date (then repaired is set).
std::optional<Date> dateField(QStringView text, int16_t year, bool* repaired = nullptr)
{
    char ascii[32];
    if (text.size() < qsizetype(sizeof ascii)) {
        bool isAscii = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            isAscii = isAscii && text[i].unicode() < 0x80;
            ascii[i] = char(text[i].unicode());
        }
        if (isAscii) {
            if (const auto d = ParseDate(std::string_view(ascii, size_t(text.size()))))
                return d;
        }
    }
    if (repaired)
        *repaired = true;
    return MakeDate(year, 1, 1);
}

void appendNumber(std::string& out, int64_t value)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, size_t(end - buf));
}

void appendTip(std::string& out, const QString& tip, GbkText& codec)
{
    if (std::none_of(tip.begin(), tip.end(), [](QChar c) { return c == u',' || IsLineBreak(c); })) {
        codec.AppendEncoded(out, tip);
        return;
    }
    QString clean;
    clean.reserve(tip.size());
    for (const QChar c : tip) {
        if (c == u',')
            clean += u'，';
        else if (IsLineBreak(c))
            clean += u' ';
        else
            clean += c;
    }
    codec.AppendEncoded(out, clean);
}

void appendDate(std::string& out, Date d)
{
    out += FormatDate(d); // short enough to stay off the heap
}

} // namespace

namespace records_internal {

void appendEntryLine(std::string& out, const clsInfoDate& r, Date eighth, GbkText& codec)
{
    appendNumber(out, r.DateType);
    out += ',';
    appendTip(out, r.Tip, codec);
    for (const int v : {int(r.tYear), int(r.tMonth), int(r.tDay), int(r.isGL)}) {
        out += ',';
        appendNumber(out, v);
    }
    out += ',';
    appendDate(out, r.GLDate);
    out += ',';
    appendDate(out, eighth);
    out += "\r\n";
}

} // namespace records_internal

bool Records::ParseRecordLine(const QString& line)
{
    const LineKind kind = parseLine(line);
    return kind == LineKind::Record || kind == LineKind::Repaired;
}

Records::LineKind Records::parseLine(QStringView line)
{
    if (line.isEmpty())
        return LineKind::Empty;
    if (line.front() == u'#')
        return LineKind::Comment;

    QStringView fields[8];
    int count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != u',')
            continue;
        if (count == 8)
            return LineKind::Skipped; // a ninth field
        fields[count++] = line.sliced(start, i - start);
        start = i + 1;
    }
    if (count != 8)
        return LineKind::Skipped;

    // A number that a save writes otherwise (1990.6 as 1991) is a repair too: the line as it was is kept.
    bool repaired = false;
    const auto type = WholeNumber(fields[0], INT32_MIN, INT32_MAX);
    if (!type)
        return LineKind::Skipped;
    repaired = !writtenAsSaved(fields[0]);
    const auto year = int16Field(fields[2], &repaired);
    const auto month = int16Field(fields[3], &repaired);
    const auto day = int16Field(fields[4], &repaired);
    const auto isGL = int16Field(fields[5], &repaired);
    if (!year || !month || !day || !isGL)
        return LineKind::Skipped;
    // A repair that still gives no date (year 0 or below) leaves nothing to count from.
    // The seventh field is what a count-up counts from: its repair changes the entry. The eighth is a
    // cache the engine computes again.
    const auto glDate = dateField(fields[6], *year, &repaired);
    const auto nextDate = dateField(fields[7], *year);
    if (!glDate || !nextDate)
        return LineKind::Skipped;

    auto record = std::make_shared<clsInfoDate>();
    record->DateType = int32_t(*type);
    record->Tip = fields[1].toString();
    record->tYear = *year;
    record->tMonth = *month;
    record->tDay = *day;
    record->isGL = *isGL;
    record->GLDate = *glDate;
    record->NextGLDate = *nextDate;
    collectionFor(record->DateType).Append(std::move(record));
    return repaired ? LineKind::Repaired : LineKind::Record;
}

} // namespace memvela
