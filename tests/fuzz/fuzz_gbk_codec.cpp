// The data file's codec: any bytes decode without harm, the quick way agrees with the careful one, and what
// they decode to survives a write and a read; any text of Unicode scalar values survives a write and a read.
#include "records/GbkText.h"

#include <cstdlib>

using namespace memvela;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GbkText codec;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    bool lossy = false;
    const QString text = codec.Decode(bytes, &lossy);
    // The quick way reads whole text exactly as Decode does, and refuses what Decode calls a loss.
    QString quick;
    const bool whole = codec.DecodeText(bytes, quick);
    if ((whole && (quick != text || lossy)) || (!whole && !quick.isEmpty()))
        std::abort();
    lossy = false;
    if (codec.Decode(codec.Encode(text), &lossy) != text || lossy)
        std::abort();

    // The same bytes as UTF-16, lone surrogates left out: they are no scalar values.
    QString scalars;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t u = char16_t(data[i] | data[i + 1] << 8);
        if (QChar::isHighSurrogate(u) && i + 3 < size) {
            const char16_t low = char16_t(data[i + 2] | data[i + 3] << 8);
            if (QChar::isLowSurrogate(low)) {
                scalars += QChar(u);
                scalars += QChar(low);
                i += 2;
            }
            continue;
        }
        if (!QChar::isSurrogate(u))
            scalars += QChar(u);
    }
    if (codec.Decode(codec.Encode(scalars), &lossy) != scalars || lossy)
        std::abort();
    return 0;
}
