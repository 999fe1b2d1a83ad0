// DataLine: the plain line of the data file, from its bytes.
#include "records/DataLine.h"

#include "calendar/DateValue.h"

#include <bit>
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

inline unsigned digitAt(const char* p)
{
    return unsigned(*p - '0'); // above 9 for anything but a digit
}

// Eight bytes from p on, the first in the lowest byte, whatever the machine.
inline uint64_t eightBytes(const char* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// How many bytes of w, from the first (its lowest) on, are digits: 0 to 8.
inline unsigned leadingDigits(uint64_t w)
{
    const uint64_t x = w ^ 0x3030303030303030ull; // a digit's byte becomes its value
    // A byte's high bit: its value is 10 or more. A carry out of a byte only runs into later bytes, after
    // the first that is no digit.
    const uint64_t other = ((x + 0x7676767676767676ull) | x) & 0x8080808080808080ull;
    return other ? unsigned(std::countr_zero(other)) / 8 : 8;
}

// The number that the first n bytes of w (1 to 8, all digits) write.
inline uint32_t digitsValue(uint64_t w, unsigned n)
{
    // The digits moved to the end of eight, behind zeros, then joined in pairs, fours and eight.
    uint64_t x = (w & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - n));
    x = x * 10 + (x >> 8);
    x = ((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
         ((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >>
        32;
    return uint32_t(x);
}

// A whole number as a save writes it, ended by a comma: an optional minus and 1 to `digits` digits (at
// most 7), no leading zero, no "-0". The place after the comma, null for anything else, and for a number
// with fewer than eight bytes after it on the line: the careful reading takes those.
const char* savedNegative(const char* p, const char* end, unsigned digits, int32_t& value);

inline const char* savedNumber(const char* p, const char* end, unsigned digits, int32_t& value)
{
    if (end - p < 9)
        return nullptr;
    if (*p == '-')
        return savedNegative(p, end, digits, value);
    const uint64_t w = eightBytes(p);
    const unsigned n = leadingDigits(w);
    if (n - 1 >= digits || char(w >> (8 * n)) != ',' || (n > 1 && char(w) == '0'))
        return nullptr;
    value = int32_t(n == 1 ? uint32_t(w & 0x0F) : digitsValue(w, n));
    return p + n + 1;
}

// Below zero, which only the codes of a year without a date are.
[[gnu::noinline]] const char* savedNegative(const char* p, const char* end, unsigned digits, int32_t& value)
{
    if (p[1] == '-' || !(p = savedNumber(p + 1, end, digits, value)) || value == 0)
        return nullptr;
    value = -value;
    return p;
}

// A month or day of one or two digits, ended by `stop` or, when stop is 0, by the line's end. The place
// after it, null for anything else.
inline const char* monthOrDay(const char* p, const char* end, char stop, unsigned& value)
{
    const auto endsAt = [&](const char* q) { return stop ? q != end && *q == stop : q == end; };
    if (p == end || (value = digitAt(p)) > 9)
        return nullptr;
    if (endsAt(p + 1))
        return p + 1;
    if (p + 1 == end || digitAt(p + 1) > 9 || !endsAt(p + 2))
        return nullptr;
    value = value * 10 + digitAt(p + 1);
    return p + 2;
}

// A date written as a save writes it ("2013-5-1": a year of four digits, month and day of one or two),
// that exists, ended by `stop` or by the line's end when stop is 0. The place after it, null for anything
// else.
inline const char* savedDate(const char* p, const char* end, char stop, Date& date)
{
    if (end - p < 8)
        return nullptr;
    const unsigned y0 = digitAt(p), y1 = digitAt(p + 1), y2 = digitAt(p + 2), y3 = digitAt(p + 3);
    if (y0 > 9 || y1 > 9 || y2 > 9 || y3 > 9 || p[4] != '-')
        return nullptr;
    const unsigned y = y0 * 1000 + y1 * 100 + y2 * 10 + y3;
    unsigned m;
    unsigned d;
    if (!(p = monthOrDay(p + 5, end, '-', m)) || !(p = monthOrDay(p + 1, end, stop, d)))
        return nullptr;
    constexpr unsigned char kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y == 0 || m == 0 || m > 12 || d == 0 ||
        d > kMonthDays[m - 1] + unsigned(m == 2 && y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)))
        return nullptr;
    date = std::chrono::sys_days{std::chrono::year{int(y)} / std::chrono::month{m} / std::chrono::day{d}};
    return stop ? p + 1 : p;
}

// The line as nearly every line of a file that this program saved is written: every number plain, both
// dates whole, the name whole text. True with the record filled; false, with nothing said about the line,
// for any other line, which the careful reading below takes.
bool readSavedLine(std::string_view all, GbkText& codec, TextBlocks* names, clsInfoDate& record)
{
    const char* p = all.data();
    const char* const end = p + all.size();
    int32_t kind;
    if (!(p = savedNumber(p, end, 7, kind)))
        return false;
    // The name, into its block or a string of its own; a longer one goes the careful way.
    char16_t small[TextBlocks::kLongest];
    char16_t* const at = names ? names->Room(TextBlocks::kLongest) : small;
    const char* const nameEnd = end - p > TextBlocks::kLongest ? p + TextBlocks::kLongest : end;
    const char16_t* const stop = codec.DecodeFieldTo(p, nameEnd, at);
    if (!stop || p == end || *p != ',')
        return false;
    ++p;
    int32_t numbers[4]; // year, month, day, calendar
    for (int32_t& n : numbers) {
        if (!(p = savedNumber(p, end, 5, n)) || n < INT16_MIN || n > INT16_MAX)
            return false;
    }
    Date glDate;
    Date nextDate;
    if (!(p = savedDate(p, end, ',', glDate)) || !savedDate(p, end, 0, nextDate))
        return false;
    // Taken only now: a line that is no plain one leaves the room free.
    QString tip = names ? names->Take(at, stop - at) : QString(reinterpret_cast<const QChar*>(at), stop - at);
    record.DateType = kind;
    record.Tip = std::move(tip);
    record.tYear = int16_t(numbers[0]);
    record.tMonth = int16_t(numbers[1]);
    record.tDay = int16_t(numbers[2]);
    record.isGL = int16_t(numbers[3]);
    record.GLDate = glDate;
    record.NextGLDate = nextDate;
    return true;
}

} // namespace

DataLineRead ReadDataLine(QByteArrayView line, GbkText& codec, clsInfoDate& record, TextBlocks* names)
{
    const std::string_view all(line.data(), size_t(line.size()));
    if (readSavedLine(all, codec, names, record))
        return DataLineRead::Record;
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
