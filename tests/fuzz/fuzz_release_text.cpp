// The release page helpers on arbitrary pages: decoding yields well-formed text, the marker search
// stays inside the text, and a version is only ever a short line of visible characters.
#include "net/ReleaseText.h"

#include <cstdlib>

using namespace memvela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray page(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DecodeUtf8(page);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate()))
            std::abort();
        if (text[i].isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate()))
            std::abort();
    }

    // Markers and a start position from the first bytes.
    const int startPos = size > 0 ? int(data[0]) - 8 : 1;
    const QString start = text.mid(1, 2);
    const QString end = text.mid(3, 1);
    int found = -7;
    const QString between = TextBetween(text, start, end, found, startPos);
    if (!between.isEmpty() && (found < 1 || found - 1 + between.size() > text.size() ||
                               text.mid(found - 1, between.size()) != between))
        std::abort();
    if (between.isEmpty() && found != -7)
        std::abort();

    if (const auto version = NewReleaseVersion(page, QStringLiteral("1.0"))) {
        if (version->isEmpty() || version->size() > 2 * kMaxVersionLength ||
            *version == QStringLiteral("1.0"))
            std::abort();
        for (const QChar c : *version) {
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                std::abort();
        }
    }
    return 0;
}
