// GbkText: the data file's text encoding. Characters that code page 936 has are written as its GBK
// bytes; any other character as its GB18030 sequence. Reading takes both back, so that every Unicode
// scalar value survives a write and a read.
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
    // lossy is set (never cleared) when some bytes were no text and became U+FFFD; a U+FFFD written
    // as its own GB18030 sequence is text.
    QString Decode(QByteArrayView bytes, bool* lossy = nullptr);

    // A two-byte code that code page 936 reads as a private-use character but GB18030 as a real one
    // (FE9F is U+4DAE there); such a code reads as the real character. 0 for any other code.
    static char16_t Gb18030PairCharacter(unsigned char lead, unsigned char trail);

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
