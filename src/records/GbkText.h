// GbkText: the data file's text encoding. Characters that code page 936 has are written as its GBK
// bytes; any other character as its GB18030 four-byte sequence. Reading takes both back.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringView>
#include <vector>

namespace memvela {

class GbkText {
public:
    GbkText();

    QByteArray Encode(QStringView text);
    // lossy is set (never cleared) when some bytes were no text and became U+FFFD.
    QString Decode(QByteArrayView bytes, bool* lossy = nullptr);

private:
    enum Kind : unsigned char { Unknown, InGbk, NotInGbk };
    bool inGbk(char16_t c);
    void appendGb18030(QByteArray& out, QStringView codePoint);
    void decodeGbkRun(QString& out, QByteArrayView run, bool* lossy);

    QStringEncoder m_gbkEncoder;
    QStringDecoder m_gbkDecoder;
    QStringEncoder m_gb18030Encoder;
    QStringDecoder m_gb18030Decoder;
    std::vector<Kind> m_bmp; // per BMP code unit: does code page 936 round-trip it?
};

} // namespace memvela
