// GbkText: code page 936 text with GB18030 four-byte sequences for what 936 lacks.
//
// ICU's "GBK" converter is exactly Windows code page 936 (0x80 is the euro sign, 0xFF is U+F8F5, the
// user-defined areas map to private-use characters). Its "GB18030" converter differs from 936 on a few
// two-byte codes (the euro sign is A2E3 there), so it serves only for the four-byte sequences.
#include "records/GbkText.h"

namespace memvela {

namespace {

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

} // namespace

GbkText::GbkText()
    : m_gbkEncoder("GBK"), m_gbkDecoder("GBK"), m_gb18030Encoder("GB18030"), m_gb18030Decoder("GB18030"),
      m_bmp(0x10000, Unknown)
{
}

bool GbkText::inGbk(char16_t c)
{
    if (c < 0x80)
        return true;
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
    }
    return kind == InGbk;
}

void GbkText::appendGb18030(QByteArray& out, QStringView codePoint)
{
    out += m_gb18030Encoder.encode(codePoint);
    m_gb18030Encoder.resetState();
}

QByteArray GbkText::Encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    qsizetype runStart = 0;
    const auto flushRun = [&](qsizetype end) {
        if (end > runStart) {
            out += m_gbkEncoder.encode(text.mid(runStart, end - runStart));
            m_gbkEncoder.resetState();
        }
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (!QChar::isSurrogate(c) && inGbk(c))) {
            ++i;
            continue;
        }
        flushRun(i);
        const qsizetype len =
            (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        appendGb18030(out, text.mid(i, len));
        i += len;
        runStart = i;
    }
    flushRun(i);
    return out;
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
            const QString text = m_gb18030Decoder.decode(bytes.sliced(i, 4));
            m_gb18030Decoder.resetState();
            if (lossy && text.contains(QChar(QChar::ReplacementCharacter)))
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
        i += isTrail(b[i + 1]) ? 2 : 1;
    }
    decodeGbkRun(out, bytes.sliced(runStart, n - runStart), lossy);
    return out;
}

} // namespace memvela
