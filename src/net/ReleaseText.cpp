// Release-page text helpers: lenient UTF-8 decoding, marker search and the new-version decision.
#include "ReleaseText.h"

namespace memvela {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Sequence length announced by a lead byte; bytes 0x80..0xBF (stray continuations) count as 1.
int SequenceLength(unsigned char lead)
{
    // The masks are tested from the longest form down, because a longer lead also matches every
    // shorter pattern: 0xE4 fails the 0xF0 test but passes the 0xE0 test, so it announces 3 bytes,
    // and 0xFE and 0xFF count as 6.
    if ((lead & 0xFC) == 0xFC)
        return 6;
    if ((lead & 0xF8) == 0xF8)
        return 5;
    if ((lead & 0xF0) == 0xF0)
        return 4;
    if ((lead & 0xE0) == 0xE0)
        return 3;
    if ((lead & 0xC0) == 0xC0)
        return 2;
    return 1;
}

void AppendCodePoint(QString& out, char32_t value)
{
    // Surrogate halves and values beyond U+10FFFF are no characters; letting them through would leave
    // broken UTF-16 in the text.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = kReplacement;
    // For example, U+1F600 gives v = 0xF600, then high half 0xD800 + 0x3D = 0xD83D and low half
    // 0xDC00 + 0x200 = 0xDE00.
    if (value > 0xFFFF) {
        const char32_t v = value - 0x10000; // [0, 0xFFFFF]
        out.append(QChar(char16_t(0xD800 + (v >> 10))));
        out.append(QChar(char16_t(0xDC00 + (v & 0x3FF))));
    } else {
        out.append(QChar(char16_t(value)));
    }
}

bool PlausibleVersion(const QString& version)
{
    int characters = 0;
    for (const QChar c : version) {
        // Skipping the low half makes a surrogate pair count as one character toward
        // kMaxVersionLength.
        if (c.isLowSurrogate())
            continue;
        if (++characters > kMaxVersionLength)
            return false;
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    // This rejects an empty version, which is what TextBetween returns when no marker pair was
    // found.
    return characters > 0;
}

} // namespace

QString DecodeUtf8(const QByteArray& arr)
{
    // The mask is indexed by sequence length and keeps only the payload bits of the lead byte;
    // entries 0 and 1 are never used.
    static constexpr unsigned char kLeadMask[7] = {0, 0, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    QString out;
    out.reserve(arr.size());
    const qsizetype last = arr.size() - 1;
    qsizetype pos = 0;
    while (pos <= last) {
        const auto lead = static_cast<unsigned char>(arr[pos]);
        const int length = SequenceLength(lead); // [1, 6]
        // A sequence cut off at the end stops decoding: bytes ending in E4 B8 give pos + 3 - 1 >
        // last, so "?" is appended.
        if (pos + length - 1 > last) {
            out.append(QLatin1Char('?'));
            break;
        }
        if (length == 1) {
            AppendCodePoint(out, lead < 0x80 ? char32_t(lead) : kReplacement);
        } else {
            // Each continuation shifts in six bits without checking its top bits: for E4 B8 AD,
            // 0x04 becomes 0x138, then 0x4E2D.
            char32_t value = lead & kLeadMask[length]; // at most 31 bits after five continuations
            for (int i = 1; i < length; ++i)
                value = value * 64 + (static_cast<unsigned char>(arr[pos + i]) & 0x3F);
            AppendCodePoint(out, value);
        }
        pos += length;
    }
    return out;
}

QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker, int& foundPos,
                    const int& startPos)
{
    // startPos is 1-based; size + 1 means starting at the very end.
    if (startPos < 1 || startPos > text.size() + 1)
        return QString();
    const qsizetype start = text.indexOf(startMarker, startPos - 1, Qt::CaseInsensitive);
    if (start < 0)
        return QString();
    const qsizetype candidate = start + startMarker.size(); // 0-based
    const qsizetype end = text.indexOf(endMarker, candidate, Qt::CaseInsensitive);
    // This rejects a missing end marker and empty text alike: "[Ver:]" gives end == candidate.
    if (end <= candidate)
        return QString();
    // For "x[Ver:1.2]", start is 1 and candidate is 6, so foundPos becomes 7 and "1.2" is
    // returned.
    foundPos = int(candidate + 1);
    return text.mid(candidate, end - candidate);
}

std::optional<QString> NewReleaseVersion(const QByteArray& page, const QString& ownVersion)
{
    int foundPos = 0;
    const QString version = TextBetween(DecodeUtf8(page), QString::fromLatin1(kVersionStartMarker),
                                        QString::fromLatin1(kVersionEndMarker), foundPos, 1);
    if (!PlausibleVersion(version) || version == ownVersion)
        return std::nullopt;
    return version;
}

QString NoticeCaption(const QString& version)
{
    return QStringLiteral("新版发布! 点这里下载") + version + QStringLiteral("版");
}

} // namespace memvela
