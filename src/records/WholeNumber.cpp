// WholeNumber: reading a hand-written number the way the data file and the settings store need it.
#include "records/WholeNumber.h"

#include <cmath>

namespace memvela {

std::optional<int64_t> WholeNumber(QStringView text, int64_t lo, int64_t hi)
{
    // Plain digits, as the program writes them, need no floating point.
    if (!text.isEmpty() && text.size() <= 9) {
        const bool negative = text.front() == u'-';
        int64_t value = 0;
        qsizetype i = negative ? 1 : 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            value = value * 10 + (text[i].unicode() - u'0');
        if (i == text.size() && i > (negative ? 1 : 0)) {
            value = negative ? -value : value;
            if (value < lo || value > hi)
                return std::nullopt;
            return value;
        }
    }
    text = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding mode: half to even
    if (rounded < double(lo) || rounded > double(hi))
        return std::nullopt;
    return int64_t(rounded);
}

} // namespace memvela
