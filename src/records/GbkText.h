// GbkText: the data file's text encoding. Characters that code page 936 has are written as its GBK
// bytes; any other character as its GB18030 sequence. Reading takes both back, so that every Unicode
// scalar value survives a write and a read.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <QStringView>
#include <string>
#include <vector>

namespace memvela {

#ifdef Q_OS_WIN
// Qt has GBK and GB18030 converters on Windows only when built with ICU; Windows' own code pages 936
// and 54936 serve instead, with the same use: whole characters, U+FFFD for bytes that are no text.
class CodePageConverter {
public:
    explicit CodePageConverter(const char* name);
    QByteArray encode(QStringView text) const;
    QString decode(QByteArrayView bytes) const;
    void resetState() {}

private:
    unsigned m_codePage;
    bool m_valid;
};
using GbkEncoder = CodePageConverter;
using GbkDecoder = CodePageConverter;
#else
using GbkEncoder = QStringEncoder;
using GbkDecoder = QStringDecoder;
#endif

class GbkText {
public:
    GbkText();

    QByteArray Encode(QStringView text);
    // Appends what Encode gives for text to out.
    void AppendEncoded(QByteArray& out, QStringView text);
    void AppendEncoded(std::string& out, QStringView text);
    // lossy is set (never cleared) when some bytes were no text and became U+FFFD; a U+FFFD written
    // as its own GB18030 sequence is text.
    QString Decode(QByteArrayView bytes, bool* lossy = nullptr);
    // Appends what Decode gives for bytes to out when the bytes are whole text: ASCII, two-byte codes
    // and four-byte sequences that all read as characters. False, and out unchanged, otherwise (bytes
    // that are no text, a code cut off), where only Decode can tell what they become. Bytes split right
    // after a line feed decode piece by piece as they do whole.
    bool DecodeText(QByteArrayView bytes, QString& out);
    // The same written at w, which has room for bytes.size() units: the end of the units written, null
    // when the bytes are no whole text.
    char16_t* DecodeTextTo(QByteArrayView bytes, char16_t* w) { return decodeTextTo(bytes, w); }
    // DecodeTextTo for the bytes from p to the first comma or end: p is left at the comma (or end).
    char16_t* DecodeFieldTo(const char*& p, const char* end, char16_t* w);

    // A two-byte code that code page 936 reads as a private-use character but GB18030 as a real one
    // (FE9F is U+4DAE there); such a code reads as the real character. 0 for any other code.
    static char16_t Gb18030PairCharacter(unsigned char lead, unsigned char trail);

private:
    enum Kind : unsigned char { Unknown, InGbk, NotInGbk };
    bool inGbk(char16_t c);
    char16_t codeText(unsigned char lead, unsigned char trail);
    template <class Bytes> void appendEncoded(Bytes& out, QStringView text);
    void decodeGbkRun(QString& out, QByteArrayView run, bool* lossy);
    // DecodeText's work: the units written from w on, their end; null when the bytes are no whole text.
    char16_t* decodeTextTo(QByteArrayView bytes, char16_t* w);

    GbkEncoder m_gbkEncoder;
    GbkDecoder m_gbkDecoder;
    GbkEncoder m_gb18030Encoder;
    GbkDecoder m_gb18030Decoder;
    std::vector<Kind> m_bmp;          // per BMP code unit: does code page 936 round-trip it?
    std::vector<quint16> m_gbkCode;   // per BMP code unit in 936: its one or two bytes
    // Per lead byte (0 for a single byte), per trail byte: the character the code reads as, once asked.
    std::vector<std::vector<char16_t>> m_pairText;
};

} // namespace memvela
