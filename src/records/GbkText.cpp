// GbkText: code page 936 text with GB18030 four-byte sequences for what 936 lacks.
//
// ICU's "GBK" converter is exactly Windows code page 936 (0x80 is the euro sign, 0xFF is U+F8F5, the
// user-defined areas map to private-use characters). Its "GB18030" converter differs from 936 on a few
// two-byte codes: 82 codes that 936 reads as private-use characters are real characters in GB18030
// (U+1E3F, U+2E81, U+4DAE, the euro sign at A2E3, ...). Those read as the real character, and their
// private-use twins are written in GB18030's four-byte form; every other two-byte code keeps its 936 meaning.
#include "records/GbkText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace memvela {

#ifdef Q_OS_WIN

CodePageConverter::CodePageConverter(const char* name)
    : m_codePage(qstrcmp(name, "GB18030") == 0 ? 54936 : 936), m_valid(IsValidCodePage(m_codePage))
{
}

QByteArray CodePageConverter::encode(QStringView text) const
{
    // 936 without best fit, so that a character it lacks does not come back as another one.
    const DWORD flags = m_codePage == 936 ? WC_NO_BEST_FIT_CHARS : 0;
    const auto* wide = reinterpret_cast<LPCWCH>(text.utf16());
    const int length = int(text.size());
    const int size = m_valid ? WideCharToMultiByte(m_codePage, flags, wide, length, nullptr, 0, nullptr, nullptr)
                             : 0;
    if (size <= 0)
        return text.isEmpty() ? QByteArray() : QByteArray("\x84\x31\xA4\x37"); // U+FFFD in GB18030
    QByteArray out(size, Qt::Uninitialized);
    WideCharToMultiByte(m_codePage, flags, wide, length, out.data(), size, nullptr, nullptr);
    return out;
}

QString CodePageConverter::decode(QByteArrayView bytes) const
{
    QString out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (b[i] < 0x80) {
            out += QChar(b[i++]);
            continue;
        }
        // The shortest piece that reads as one character; a byte that starts none is U+FFFD.
        int taken = 0;
        for (int length : {1, 2, 4}) {
            if (!m_valid || i + length > n)
                break;
            wchar_t wide[2];
            const int got = MultiByteToWideChar(m_codePage, MB_ERR_INVALID_CHARS,
                                                reinterpret_cast<LPCCH>(b + i), length, wide, 2);
            if (got > 0) {
                out += QString::fromWCharArray(wide, got);
                taken = length;
                break;
            }
        }
        if (taken == 0) {
            out += QChar(QChar::ReplacementCharacter);
            taken = 1;
        }
        i += taken;
    }
    return out;
}

#endif

namespace {

struct PairCharacter {
    quint16 code; // lead << 8 | trail
    char16_t character;
};

// The two-byte codes where GB18030 names a real character and 936 only a private-use one, by code. A
// fixed list: asking the converters for it at start-up costs more than the whole first window.
constexpr PairCharacter kGb18030Pairs[] = {
    {0xA2E3, 0x20AC}, {0xA8BC, 0x1E3F}, {0xA8BF, 0x01F9}, {0xA989, 0x303E}, {0xA98A, 0x2FF0},
    {0xA98B, 0x2FF1}, {0xA98C, 0x2FF2}, {0xA98D, 0x2FF3}, {0xA98E, 0x2FF4}, {0xA98F, 0x2FF5},
    {0xA990, 0x2FF6}, {0xA991, 0x2FF7}, {0xA992, 0x2FF8}, {0xA993, 0x2FF9}, {0xA994, 0x2FFA},
    {0xA995, 0x2FFB}, {0xFE50, 0x2E81}, {0xFE54, 0x2E84}, {0xFE55, 0x3473}, {0xFE56, 0x3447},
    {0xFE57, 0x2E88}, {0xFE58, 0x2E8B}, {0xFE5A, 0x359E}, {0xFE5B, 0x361A}, {0xFE5C, 0x360E},
    {0xFE5D, 0x2E8C}, {0xFE5E, 0x2E97}, {0xFE5F, 0x396E}, {0xFE60, 0x3918}, {0xFE62, 0x39CF},
    {0xFE63, 0x39DF}, {0xFE64, 0x3A73}, {0xFE65, 0x39D0}, {0xFE68, 0x3B4E}, {0xFE69, 0x3C6E},
    {0xFE6A, 0x3CE0}, {0xFE6B, 0x2EA7}, {0xFE6E, 0x2EAA}, {0xFE6F, 0x4056}, {0xFE70, 0x415F},
    {0xFE71, 0x2EAE}, {0xFE72, 0x4337}, {0xFE73, 0x2EB3}, {0xFE74, 0x2EB6}, {0xFE75, 0x2EB7},
    {0xFE77, 0x43B1}, {0xFE78, 0x43AC}, {0xFE79, 0x2EBB}, {0xFE7A, 0x43DD}, {0xFE7B, 0x44D6},
    {0xFE7C, 0x4661}, {0xFE7D, 0x464C}, {0xFE80, 0x4723}, {0xFE81, 0x4729}, {0xFE82, 0x477C},
    {0xFE83, 0x478D}, {0xFE84, 0x2ECA}, {0xFE85, 0x4947}, {0xFE86, 0x497A}, {0xFE87, 0x497D},
    {0xFE88, 0x4982}, {0xFE89, 0x4983}, {0xFE8A, 0x4985}, {0xFE8B, 0x4986}, {0xFE8C, 0x499F},
    {0xFE8D, 0x499B}, {0xFE8E, 0x49B7}, {0xFE8F, 0x49B6}, {0xFE92, 0x4CA3}, {0xFE93, 0x4C9F},
    {0xFE94, 0x4CA0}, {0xFE95, 0x4CA1}, {0xFE96, 0x4C77}, {0xFE97, 0x4CA2}, {0xFE98, 0x4D13},
    {0xFE99, 0x4D14}, {0xFE9A, 0x4D15}, {0xFE9B, 0x4D16}, {0xFE9C, 0x4D17}, {0xFE9D, 0x4D18},
    {0xFE9E, 0x4D19}, {0xFE9F, 0x4DAE},
};

// GB18030's own four-byte sequence for U+FFFD.
constexpr char kReplacementSequence[] = "\x84\x31\xA4\x37";

bool isLead(unsigned char b)
{
    return b >= 0x81 && b <= 0xFE;
}
bool isDigit(unsigned char b)
{
    return b >= 0x30 && b <= 0x39;
}
bool isTrail(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// GB18030 gives the supplementary planes one unbroken range of four-byte sequences from 90 30 81 30 on.
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr int kSupplementaryLead = 0x90;

template <class Bytes> void appendSupplementary(Bytes& out, char32_t codePoint)
{
    unsigned linear = unsigned(codePoint - kFirstSupplementary);
    char seq[4];
    seq[3] = char(0x30 + linear % 10);
    linear /= 10;
    seq[2] = char(0x81 + linear % 126);
    linear /= 126;
    seq[1] = char(0x30 + linear % 10);
    seq[0] = char(kSupplementaryLead + linear / 10);
    out.append(seq, 4);
}

// The code point of a four-byte sequence in the supplementary range, or 0 for one outside it.
char32_t supplementaryOf(const unsigned char* b)
{
    if (b[0] < kSupplementaryLead)
        return 0;
    const unsigned linear =
        ((unsigned(b[0] - kSupplementaryLead) * 10 + unsigned(b[1] - 0x30)) * 126 + unsigned(b[2] - 0x81)) *
            10 +
        unsigned(b[3] - 0x30);
    const char32_t codePoint = kFirstSupplementary + linear;
    return codePoint <= 0x10FFFF ? codePoint : 0;
}

} // namespace

GbkText::GbkText()
    : m_gbkEncoder("GBK"), m_gbkDecoder("GBK"), m_gb18030Encoder("GB18030"), m_gb18030Decoder("GB18030")
{
}

bool GbkText::inGbk(char16_t c)
{
    if (c < 0x80)
        return true;
    if (m_bmp.empty()) {
        m_bmp.assign(0x10000, Unknown);
        m_gbkCode.assign(0x10000, 0);
    }
    Kind& kind = m_bmp[c];
    if (kind == Unknown) {
        // A character belongs to 936 when it survives the round trip; this also rules out the
        // one-way best-fit mappings, which would read back as another character.
        const QChar ch(c);
        const QByteArray bytes = m_gbkEncoder.encode(QStringView(&ch, 1));
        m_gbkEncoder.resetState();
        const QString back = m_gbkDecoder.decode(bytes);
        m_gbkDecoder.resetState();
        kind = (back.size() == 1 && back.at(0) == ch) ? InGbk : NotInGbk;
        // A private-use character whose 936 code now reads as a real character needs another form.
        if (kind == InGbk && bytes.size() == 2 && Gb18030PairCharacter(uchar(bytes[0]), uchar(bytes[1])) != 0)
            kind = NotInGbk;
        if (kind == InGbk && bytes.size() <= 2)
            m_gbkCode[c] = bytes.size() == 1 ? quint16(uchar(bytes[0]))
                                             : quint16(uchar(bytes[0]) << 8 | uchar(bytes[1]));
        else
            kind = NotInGbk;
    }
    return kind == InGbk;
}

char16_t GbkText::Gb18030PairCharacter(unsigned char lead, unsigned char trail)
{
    if (lead != 0xA2 && lead != 0xA8 && lead != 0xA9 && lead != 0xFE)
        return 0;
    const quint16 code = quint16(lead << 8 | trail);
    const auto* end = std::end(kGb18030Pairs);
    const auto* it = std::lower_bound(std::begin(kGb18030Pairs), end, code,
                                      [](const PairCharacter& p, quint16 c) { return p.code < c; });
    return (it != end && it->code == code) ? it->character : 0;
}

QByteArray GbkText::Encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    AppendEncoded(out, text);
    return out;
}

void GbkText::AppendEncoded(QByteArray& out, QStringView text)
{
    appendEncoded(out, text);
}

void GbkText::AppendEncoded(std::string& out, QStringView text)
{
    appendEncoded(out, text);
}

template <class Bytes> void GbkText::appendEncoded(Bytes& out, QStringView text)
{
    // Code page 936 is stateless: a character's bytes do not depend on its neighbours, so each one
    // is looked up on its own.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        if (!QChar::isSurrogate(c) && inGbk(c)) {
            const quint16 code = m_gbkCode[c];
            if (code > 0xFF)
                out.push_back(char(code >> 8));
            out.push_back(char(code & 0xFF));
            ++i;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            appendSupplementary(out, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            i += 2;
            continue;
        }
        const QByteArray sequence = m_gb18030Encoder.encode(text.mid(i, 1));
        m_gb18030Encoder.resetState();
        out.append(sequence.constData(), size_t(sequence.size()));
        ++i;
    }
}

void GbkText::decodeGbkRun(QString& out, QByteArrayView run, bool* lossy)
{
    if (run.isEmpty())
        return;
    const QString text = m_gbkDecoder.decode(run);
    m_gbkDecoder.resetState();
    // 936 maps no byte sequence to U+FFFD, so one here stands for bytes that were no text.
    if (lossy && text.contains(QChar(QChar::ReplacementCharacter)))
        *lossy = true;
    out += text;
}

QString GbkText::Decode(QByteArrayView bytes, bool* lossy)
{
    QString out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < n) {
        if (!isLead(b[i])) {
            ++i;
            continue;
        }
        if (i + 3 < n && isDigit(b[i + 1]) && isLead(b[i + 2]) && isDigit(b[i + 3])) {
            decodeGbkRun(out, bytes.sliced(runStart, i - runStart), lossy);
            const QByteArrayView sequence = bytes.sliced(i, 4);
            QString text;
            // The supplementary planes by arithmetic, as they are written; no converter needed.
            if (const char32_t codePoint = supplementaryOf(b + i)) {
                text = QString::fromUcs4(&codePoint, 1);
            } else {
                text = m_gb18030Decoder.decode(sequence);
                m_gb18030Decoder.resetState();
            }
            if (lossy && text.contains(QChar(QChar::ReplacementCharacter)) &&
                sequence != QByteArrayView(kReplacementSequence, 4))
                *lossy = true;
            out += text;
            i += 4;
            runStart = i;
            continue;
        }
        if (i + 1 == n) {
            // A lead byte cut off at the end: the decoder would wait for its trail and drop it.
            decodeGbkRun(out, bytes.sliced(runStart, i - runStart), lossy);
            out += QChar(QChar::ReplacementCharacter);
            if (lossy)
                *lossy = true;
            return out;
        }
        // Step over a whole pair, so that its trail byte is never taken for the lead of a sequence.
        if (!isTrail(b[i + 1])) {
            ++i;
            continue;
        }
        if (const char16_t real = Gb18030PairCharacter(b[i], b[i + 1])) {
            decodeGbkRun(out, bytes.sliced(runStart, i - runStart), lossy);
            out += QChar(real);
            runStart = i + 2;
        }
        i += 2;
    }
    decodeGbkRun(out, bytes.sliced(runStart, n - runStart), lossy);
    return out;
}

char16_t GbkText::codeText(unsigned char lead, unsigned char trail)
{
    // A single byte is kept under lead 0, which no pair has.
    constexpr char16_t kNotText = 0xFFFF; // no code reads as this noncharacter
    // A row per lead byte, made when first asked: a short file's few names touch a few rows only.
    if (m_pairText.empty())
        m_pairText.resize(0x100);
    std::vector<char16_t>& row = m_pairText[lead];
    if (row.empty())
        row.assign(0x100, 0);
    char16_t& known = row[trail];
    if (known == 0) {
        const bool single = lead == 0;
        if (const char16_t real = single ? 0 : Gb18030PairCharacter(lead, trail)) {
            known = real;
        } else {
            const char bytes[2] = {char(single ? trail : lead), char(trail)};
            const QString text = m_gbkDecoder.decode(QByteArrayView(bytes, single ? 1 : 2));
            m_gbkDecoder.resetState();
            const bool one =
                text.size() == 1 && text[0] != QChar(QChar::ReplacementCharacter) && !text[0].isSurrogate();
            known = one ? text[0].unicode() : kNotText;
        }
    }
    return known == kNotText ? 0 : known;
}

char16_t* GbkText::decodeTextTo(QByteArrayView bytes, char16_t* w)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    const auto pairText = [&](unsigned char lead, unsigned char trail) -> char16_t {
        if (!m_pairText.empty() && !m_pairText[lead].empty()) {
            const char16_t known = m_pairText[lead][trail];
            if (known != 0)
                return known == 0xFFFF ? 0 : known;
        }
        return codeText(lead, trail);
    };
    qsizetype i = 0;
    while (i < n) {
        if (b[i] < 0x80) {
            *w++ = b[i++];
            continue;
        }
        if (!isLead(b[i])) {
            // 0x80 and 0xFF: single bytes that 936 reads as characters of their own.
            const char16_t c = pairText(0, b[i]);
            if (c == 0)
                return nullptr;
            *w++ = c;
            ++i;
            continue;
        }
        if (i + 1 == n)
            return nullptr;
        if (i + 3 < n && isDigit(b[i + 1]) && isLead(b[i + 2]) && isDigit(b[i + 3])) {
            if (const char32_t codePoint = supplementaryOf(b + i)) {
                *w++ = QChar::highSurrogate(codePoint);
                *w++ = QChar::lowSurrogate(codePoint);
            } else {
                const QByteArrayView sequence = bytes.sliced(i, 4);
                const QString text = m_gb18030Decoder.decode(sequence);
                m_gb18030Decoder.resetState();
                // Four bytes have room for four units; one character takes two at most.
                if (text.size() > 4 || (text.contains(QChar(QChar::ReplacementCharacter)) &&
                                        sequence != QByteArrayView(kReplacementSequence, 4)))
                    return nullptr;
                for (const QChar c : text)
                    *w++ = c.unicode();
            }
            i += 4;
            continue;
        }
        if (!isTrail(b[i + 1]))
            return nullptr;
        const char16_t c = pairText(b[i], b[i + 1]);
        if (c == 0)
            return nullptr;
        *w++ = c;
        i += 2;
    }
    return w;
}

char16_t* GbkText::DecodeFieldTo(const char*& p, const char* end, char16_t* w)
{
    // ASCII and the two-byte codes met before: the usual name. Anything else, from there to the comma, the
    // careful way. A comma is never part of a longer code, so it ends the field in the bytes as in the text.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    const auto* const stop = reinterpret_cast<const unsigned char*>(end);
    if (!m_pairText.empty()) {
        while (b != stop) {
            const unsigned c = *b;
            if (c < 0x80) {
                if (c == ',')
                    break;
                *w++ = char16_t(c);
                ++b;
                continue;
            }
            if (stop - b < 2)
                break;
            const std::vector<char16_t>& row = m_pairText[c];
            const unsigned trail = b[1];
            // A trail byte 40-7E or 80-FE, never a digit: no four-byte sequence.
            if (row.empty() || trail - 0x40 > 0xFE - 0x40 || trail == 0x7F)
                break;
            const char16_t known = row[trail];
            if (known == 0 || known == 0xFFFF)
                break;
            *w++ = known;
            b += 2;
        }
    }
    p = reinterpret_cast<const char*>(b);
    if (b == stop || *b == ',')
        return w;
    const auto* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
    const char* const last = comma ? comma : end;
    w = decodeTextTo(QByteArrayView(p, last - p), w);
    p = last;
    return w;
}

bool GbkText::DecodeText(QByteArrayView bytes, QString& out)
{
    // No byte gives more than one UTF-16 unit but a four-byte sequence, which gives two at most: room
    // for a unit per byte, written in place. A short text (a name) into a new string is decoded on the
    // stack first, so that its string is allocated once at its size.
    char16_t small[128];
    if (out.isEmpty() && bytes.size() <= qsizetype(std::size(small))) {
        const char16_t* const end = decodeTextTo(bytes, small);
        if (!end)
            return false;
        out = QString(reinterpret_cast<const QChar*>(small), end - small);
        return true;
    }
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    char16_t* const first = reinterpret_cast<char16_t*>(out.data()) + start;
    const char16_t* const end = decodeTextTo(bytes, first);
    out.resize(end ? start + (end - first) : start);
    return end != nullptr;
}

} // namespace memvela
