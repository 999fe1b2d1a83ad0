// DataLine: the plain line of the data file, from its bytes.
#include "records/DataLine.h"

#include "calendar/DateValue.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace memvela {

namespace {

enum class Number { Plain, Rewritten, OutOfRange, NotPlain };

// A number of at most nine characters, an optional minus and digits: what the text reading takes without
// rounding. Rewritten when a save writes it otherwise (a leading zero, "-0").
Number plainNumber(std::string_view text, int64_t lo, int64_t hi, int64_t& value)
{
    if (text.empty() || text.size() > 9)
        return Number::NotPlain;
    const size_t sign = text.front() == '-' ? 1 : 0;
    if (text.size() == sign)
        return Number::NotPlain;
    int64_t v = 0;
    for (size_t i = sign; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return Number::NotPlain;
        v = v * 10 + (c - '0');
    }
    value = sign ? -v : v;
    if (value < lo || value > hi)
        return Number::OutOfRange;
    const bool leadingZero = text.size() > sign + 1 && text[sign] == '0';
    return leadingZero || (sign && v == 0) ? Number::Rewritten : Number::Plain;
}

// A date field, or 1 January of the entry's year when the field holds no date (then repaired is set).
std::optional<Date> dateField(std::string_view text, int16_t year, bool* repaired)
{
    if (text.size() < 32) {
        if (const auto d = ParseDate(text))
            return d;
    }
    if (repaired)
        *repaired = true;
    return MakeDate(year, 1, 1);
}

bool isAscii(std::string_view text)
{
    // Eight bytes at a time: no byte of a word has its high bit.
    const char* p = text.data();
    size_t n = text.size();
    uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; n > 0; ++p, --n)
        high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ull) == 0;
}

} // namespace

DataLineRead ReadDataLine(QByteArrayView line, GbkText& codec, clsInfoDate& record)
{
    const std::string_view all(line.data(), size_t(line.size()));
    if (all.empty())
        return DataLineRead::Empty;
    if (all.front() == '#')
        return isAscii(all) ? DataLineRead::Comment : DataLineRead::AsText;

    // The fields, and whether any but the name goes beyond ASCII.
    std::string_view fields[8];
    const char* const end = all.data() + all.size();
    const char* start = all.data();
    for (size_t count = 0;; ++count) {
        const auto* comma = static_cast<const char*>(std::memchr(start, ',', size_t(end - start)));
        if (count == 7) {
            if (comma) // a ninth field
                return isAscii(all) ? DataLineRead::Skipped : DataLineRead::AsText;
            fields[7] = std::string_view(start, size_t(end - start));
            break;
        }
        if (!comma)
            return isAscii(all) ? DataLineRead::Skipped : DataLineRead::AsText;
        fields[count] = std::string_view(start, size_t(comma - start));
        start = comma + 1;
    }
    // Fields 2 to 7 lie in one run of bytes.
    if (!isAscii(fields[0]) || !isAscii(std::string_view(fields[2].data(), size_t(end - fields[2].data()))))
        return DataLineRead::AsText;
    // A name that is no whole text sends the whole file the careful way, whatever else the line holds.
    QString tip;
    if (!codec.DecodeText(QByteArrayView(fields[1].data(), qsizetype(fields[1].size())), tip))
        return DataLineRead::AsText;

    // Every number plain first: whether a field is taken at all may depend on the text reading's rounding.
    int64_t values[5];
    Number kinds[5];
    constexpr size_t numberFields[5] = {0, 2, 3, 4, 5};
    for (size_t k = 0; k < 5; ++k) {
        const int64_t lo = k == 0 ? INT32_MIN : INT16_MIN;
        const int64_t hi = k == 0 ? INT32_MAX : INT16_MAX;
        kinds[k] = plainNumber(fields[numberFields[k]], lo, hi, values[k]);
        if (kinds[k] == Number::NotPlain)
            return DataLineRead::AsText;
    }
    bool repaired = false;
    for (const Number n : kinds) {
        if (n == Number::OutOfRange)
            return DataLineRead::Skipped;
        repaired = repaired || n == Number::Rewritten;
    }
    const auto year = int16_t(values[1]);
    const auto glDate = dateField(fields[6], year, &repaired);
    const auto nextDate = dateField(fields[7], year, nullptr);
    if (!glDate || !nextDate)
        return DataLineRead::Skipped;

    record.DateType = int32_t(values[0]);
    record.Tip = std::move(tip);
    record.tYear = year;
    record.tMonth = int16_t(values[2]);
    record.tDay = int16_t(values[3]);
    record.isGL = int16_t(values[4]);
    record.GLDate = *glDate;
    record.NextGLDate = *nextDate;
    return repaired ? DataLineRead::Repaired : DataLineRead::Record;
}

} // namespace memvela
