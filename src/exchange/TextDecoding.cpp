// TextDecoding: UTF-8 first, GB18030 when that fails.
#include "exchange/TextDecoding.h"

#include "records/GbkText.h"

#include <QStringDecoder>

namespace memvela {

QString DecodeExchangeText(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid()) {
        QString other = gb.decode(view);
        if (!gb.hasError())
            return other;
    } else {
        // Qt without ICU (the Windows build) has no such converter; the data file's own codec reads it.
        QString other;
        if (GbkText().DecodeText(view, other))
            return other;
    }
    return text; // neither: keep UTF-8 with replacement characters rather than nothing
}

} // namespace memvela
