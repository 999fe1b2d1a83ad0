// GbkText: code page 936 bytes for what 936 has, GB18030 four-byte sequences for the rest.
#include "records/GbkText.h"

#include <QStringConverter>
#include <QStringList>
#include <gtest/gtest.h>

namespace memvela {
namespace {

struct EncodeCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

class GbkEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(GbkEncode, WritesTheExpectedBytesAndReadsThemBack)
{
    GbkText codec;
    const EncodeCase& c = GetParam();
    EXPECT_EQ(codec.Encode(c.text).toHex(' '), c.bytes.toHex(' '));
    bool lossy = false;
    EXPECT_EQ(codec.Decode(c.bytes, &lossy), c.text);
    EXPECT_FALSE(lossy);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, GbkEncode,
    testing::Values(
        EncodeCase{"ascii", "3,a b,2000-5-1", "3,a b,2000-5-1"},
        EncodeCase{"hanzi", QStringLiteral("中秋节"), QByteArray("\xD6\xD0\xC7\xEF\xBD\xDA")},
        // 936 keeps the euro sign in one byte (GB18030 would write A2 E3).
        EncodeCase{"euro", QStringLiteral("€"), QByteArray("\x80")},
        EncodeCase{"middleDot", QStringLiteral("·"), QByteArray("\xA1\xA4")},
        // A private-use character of 936's user area keeps its 936 pair.
        EncodeCase{"privateUse", QString(QChar(0xE585)), QByteArray("\xA2\xA0")},
        EncodeCase{"emoji", QStringLiteral("生日🎂"), QByteArray("\xC9\xFA\xC8\xD5\x94\x39\xBC\x38")},
        EncodeCase{"extensionA", QString(QChar(0x3400)) + "x", QByteArray("\x81\x39\xEE\x39x")},
        // Not in 936; GB18030's two-byte code reads as the ideograph, not 936's U+E863.
        EncodeCase{"gb18030Pair", QStringLiteral("张䶮生日"), QByteArray("\xD5\xC5\xFE\x9F\xC9\xFA\xC8\xD5")},
        EncodeCase{"mWithAcute", QStringLiteral("ḿ"), QByteArray("\xA8\xBC")},
        // The private-use twin of such a code moves to its four-byte form.
        EncodeCase{"privateUseTwin", QString(QChar(0xE863)), QByteArray("\x83\x36\xCF\x39")},
        // U+FFFD in a name is text, written as GB18030's sequence for it.
        EncodeCase{"replacementCharacter", QString(QChar(0xFFFD)), QByteArray("\x84\x31\xA4\x37")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GbkDecode, ReadsAWindowsFileExactlyAndFlagsBytesThatAreNoText)
{
    GbkText codec;
    bool lossy = false;
    // 0xFF and the user-defined pair A2 A0 are characters of 936 too.
    EXPECT_EQ(codec.Decode(QByteArray("a\x80\xFF\xA2\xA0"), &lossy),
              QString("a") + QChar(0x20AC) + QChar(0xF8F5) + QChar(0xE585));
    EXPECT_FALSE(lossy);

    // A lone lead byte before a comma or a line end must not swallow it.
    const QString broken = codec.Decode(QByteArray("x\x81,y\x81\r\n\x81"), &lossy);
    EXPECT_TRUE(lossy);
    EXPECT_EQ(broken, QString("x\uFFFD,y\uFFFD\r\n\uFFFD"));
}

TEST(GbkDecode, ATrailByteFollowedByDigitsIsNoFourByteSequence)
{
    GbkText codec;
    // D6 D0 is a pair; its trail D0 followed by "30" and D6 "30" must not be read as a sequence.
    const QByteArray bytes("\xD6\xD0\x30\xD6\x30", 5);
    bool lossy = false;
    const QString text = codec.Decode(bytes, &lossy);
    EXPECT_TRUE(text.startsWith(QStringLiteral("中0")));
}

QString scalar(char32_t v)
{
    return QString::fromUcs4(&v, 1);
}

TEST(GbkRoundTrip, EveryBmpScalarValueAndASampleOfTheOtherPlanesComeBack)
{
    GbkText codec;
    std::vector<char32_t> values;
    for (char32_t v = 0; v < 0x10000; ++v) {
        if (v < 0xD800 || v > 0xDFFF)
            values.push_back(v);
    }
    for (char32_t v = 0x10000; v <= 0x10FFFF; v += 97)
        values.push_back(v);
    for (const char32_t v : {0x10000u, 0x1F382u, 0x20000u, 0x2A6D6u, 0xEFFFFu, 0x10FFFDu, 0x10FFFFu})
        values.push_back(v);

    QStringList changed;
    QString all;
    for (const char32_t v : values) {
        const QString text = scalar(v);
        all += text;
        bool lossy = false;
        const QString back = codec.Decode(codec.Encode(text), &lossy);
        if (back != text || lossy)
            changed << QString::number(uint(v), 16);
    }
    EXPECT_TRUE(changed.isEmpty()) << changed.size()
                                   << " changed: " << changed.mid(0, 40).join(' ').toStdString();
    // Together too: no sequence may swallow its neighbour.
    bool lossy = false;
    EXPECT_TRUE(codec.Decode(codec.Encode(all), &lossy) == all);
    EXPECT_FALSE(lossy);
}

TEST(GbkRoundTrip, Code936BytesAreStillWrittenAndReadAsBefore)
{
    GbkText codec;
    QStringDecoder gbkDecoder("GBK");
    QStringDecoder gb18030Decoder("GB18030");
    int pairsThatChanged = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const char pair[2] = {char(lead), char(trail)};
            const QByteArray bytes(pair, 2);
            const QString as936 = gbkDecoder.decode(bytes);
            gbkDecoder.resetState();
            if (as936.size() != 1 || as936[0] == QChar(QChar::ReplacementCharacter))
                continue;
            const QString read = codec.Decode(bytes);
            if (read == as936) {
                // What 936 has is written as its bytes.
                EXPECT_EQ(codec.Encode(read), bytes) << bytes.toHex().toStdString();
                continue;
            }
            // The one exception: a private-use character in 936 that GB18030 names for real.
            ++pairsThatChanged;
            const QString asGb18030 = gb18030Decoder.decode(bytes);
            gb18030Decoder.resetState();
            EXPECT_EQ(read, asGb18030) << bytes.toHex().toStdString();
            EXPECT_TRUE(as936[0].category() == QChar::Other_PrivateUse) << bytes.toHex().toStdString();
            // Written back as that pair, or as 936's own code (A2E3 is the euro sign, 0x80 in 936).
            EXPECT_TRUE(codec.Encode(read) == bytes || codec.Encode(read) == QByteArray("\x80"));
            EXPECT_EQ(codec.Encode(as936).size(), 4);
        }
    }
    EXPECT_EQ(pairsThatChanged, 82);
}

// A second reader: Qt's GB18030 converter, which this Qt has through ICU (a Windows build has none, so
// the codec stays our own). Every one- and two-byte code reads alike and every BMP character is written
// alike, apart from what code page 936 has that GB18030 has not, each named here.
TEST(GbkAgainstGb18030, AgreesApartFromTheNamedDifferences)
{
    QStringDecoder decoder("GB18030", QStringDecoder::Flag::Stateless);
    QStringEncoder encoder("GB18030", QStringEncoder::Flag::Stateless);
    if (!decoder.isValid() || !encoder.isValid())
        GTEST_SKIP() << "this Qt converts GB18030 without ICU";
    GbkText codec;
    QStringList differences;
    const auto hex = [](const QByteArray& b) { return QString::fromLatin1(b.toHex().toUpper()); };
    const auto code = [](char32_t v) {
        return QString::number(uint(v), 16).rightJustified(4, u'0').toUpper();
    };
    const auto readBoth = [&](const QByteArray& bytes) {
        const QString ours = codec.Decode(bytes);
        const QString theirs = decoder.decode(bytes);
        if (ours != theirs)
            differences << QStringLiteral("read %1").arg(hex(bytes));
    };
    // One-byte codes; a lead byte alone is no code but the start of one.
    for (int b = 0; b <= 0xFF; ++b) {
        if (b < 0x81 || b > 0xFE)
            readBoth(QByteArray(1, char(b)));
    }
    // The 82 codes that 936 reads as private-use characters and GB18030 as real ones: ICU's mapping of
    // them, and of both characters, depends on its GB18030 edition, so they may differ either way.
    QStringDecoder as936("GBK", QStringDecoder::Flag::Stateless);
    QStringList pairs;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const QByteArray bytes{char(lead), char(trail)};
            readBoth(bytes);
            if (const char16_t real = GbkText::Gb18030PairCharacter(uchar(lead), uchar(trail))) {
                const QString privateUse = as936.decode(bytes);
                pairs << QStringLiteral("read ") + hex(bytes) << QStringLiteral("write U+") + code(real)
                      << QStringLiteral("write U+") +
                             code(privateUse.isEmpty() ? 0 : privateUse[0].unicode());
            }
        }
    }
    ASSERT_EQ(pairs.size(), 3 * 82);
    for (char32_t v = 0; v < 0x10000; ++v) {
        if (v >= 0xD800 && v <= 0xDFFF)
            continue;
        const QString text{QChar(char16_t(v))};
        if (codec.Encode(text) != QByteArray(encoder.encode(text)))
            differences << QStringLiteral("write U+") + code(v);
    }

    QStringList expected{
        QStringLiteral("read 80"),      // the euro sign in 936; no character in GB18030
        QStringLiteral("read FF"),      // U+F8F5 in 936; no character in GB18030
        QStringLiteral("write U+20AC"), // 936's 80 rather than GB18030's A2E3
        QStringLiteral("write U+F8F5"), // 936's FF rather than a four-byte sequence
    };
    QStringList unexpected;
    for (const QString& d : differences) {
        if (!expected.contains(d) && !pairs.contains(d))
            unexpected << d;
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u',').toStdString();
    for (const QString& e : expected)
        EXPECT_TRUE(differences.contains(e)) << e.toStdString();
}

TEST(GbkDecode, OnlyBytesThatAreNoTextCountAsLoss)
{
    GbkText codec;
    struct Case {
        QByteArray bytes;
        bool lossy;
    } cases[] = {
        {QByteArray("\x84\x31\xA4\x37"), false}, // U+FFFD, written on purpose
        {QByteArray("a\x84\x31\xA4\x37,b"), false},
        {QByteArray("\x84\x31\xA5\x30"), true}, // beyond the BMP's four-byte range
        {QByteArray("\xFE\x39\xFE\x39"), true},
        {QByteArray("\xA1"), true},
    };
    for (const Case& c : cases) {
        bool lossy = false;
        codec.Decode(c.bytes, &lossy);
        EXPECT_EQ(lossy, c.lossy) << c.bytes.toHex().toStdString();
    }
}

TEST(GbkDecodeText, WholeTextReadsAsDecodeReadsItAndInPiecesAsWhole)
{
    GbkText codec;
    QString all = QStringLiteral("3,春节,2000,1,1,0,2000-2-5,2014-1-31\r\n€·\n生日🎂\r") + QChar(0xE585) +
                  QChar(0x3400) + QChar(0xFFFD);
    for (char32_t v = 0x80; v < 0x10000; v += 7) {
        if (v < 0xD800 || v > 0xDFFF)
            all += scalar(v);
    }
    for (char32_t v = 0x10000; v <= 0x10FFFF; v += 89)
        all += scalar(v);
    all += scalar(0x10FFFF) + u'\n';
    const QByteArray bytes = codec.Encode(all);

    QString whole;
    ASSERT_TRUE(codec.DecodeText(bytes, whole));
    EXPECT_TRUE(whole == all);
    // Split after every line feed, the pieces give the same text.
    QString pieces;
    qsizetype from = 0;
    for (qsizetype lf = bytes.indexOf('\n'); lf >= 0; lf = bytes.indexOf('\n', from)) {
        ASSERT_TRUE(codec.DecodeText(QByteArrayView(bytes).sliced(from, lf + 1 - from), pieces));
        from = lf + 1;
    }
    ASSERT_TRUE(codec.DecodeText(QByteArrayView(bytes).sliced(from), pieces));
    EXPECT_TRUE(pieces == all);
}

TEST(GbkDecodeText, BytesThatAreNoTextLeaveTheOutputAsItWas)
{
    GbkText codec;
    for (const QByteArray& bytes :
         {QByteArray("a\xA1"), QByteArray("\xA1 b"), QByteArray("\xA1\x7F"), QByteArray("\x84\x31\xA5\x30"),
          QByteArray("\xFE\x39\xFE\x39"), QByteArray("\xE4\x30\x81\x30"), QByteArray("\xD6\xD0\x81\x39")}) {
        QString out = QStringLiteral("kept");
        EXPECT_FALSE(codec.DecodeText(bytes, out)) << bytes.toHex().toStdString();
        EXPECT_EQ(out, QStringLiteral("kept"));
        // Decode still reads them, as before.
        EXPECT_FALSE(codec.Decode(bytes).isEmpty());
    }
}

TEST(GbkDecodeText, AFieldReadsAsItsBytesDoWhetherItsCodesWereMetBeforeOrNot)
{
    // Fields of every kind of code, each with a comma and more after it: read by a fresh codec and by
    // one that has met every code before, the text is DecodeText's of the field alone, and the reading
    // stops at the comma; bytes that are no text fail alike.
    GbkText writer;
    QString all = QStringLiteral("春节€·生日🎂abc") + QChar(0xE585) + QChar(0x3400) + QChar(0xFFFD) + QChar(0x4DAE);
    for (char32_t v = 0x80; v < 0x10000; v += 97) {
        if (v < 0xD800 || v > 0xDFFF)
            all += scalar(v);
    }
    std::vector<QByteArray> fields = {"", "a", "\x80", "\xFF", "\xA1", "a\xA1", "\xA1\x7F", "\xD6\xD0\x81\x39",
                                      "\x84\x31\xA5\x30", "\xE4\x30\x81\x30", "\xD6\xD0\xD6", "\xD6\xD0\xB0\x35"};
    for (qsizetype i = 0; i < all.size(); i += 5)
        fields.push_back(writer.Encode(QStringView(all).sliced(i, std::min<qsizetype>(5, all.size() - i))));
    GbkText fresh;
    GbkText warm;
    for (const QByteArray& field : fields) {
        QString unused;
        warm.DecodeText(field, unused);
    }
    for (GbkText* codec : {&fresh, &warm}) {
        for (const QByteArray& field : fields) {
            SCOPED_TRACE(field.toHex().toStdString());
            QString expected;
            const bool whole = GbkText().DecodeText(field, expected);
            for (const QByteArray& line : {field + ",1,\xD6\xD0", field}) {
                std::vector<char16_t> out(size_t(field.size()) + 1);
                const char* p = line.constData();
                const char16_t* const end = codec->DecodeFieldTo(p, line.constData() + line.size(), out.data());
                ASSERT_EQ(end != nullptr, whole);
                if (!whole)
                    continue;
                EXPECT_EQ(QStringView(out.data(), end - out.data()), expected);
                EXPECT_EQ(p - line.constData(), field.size());
            }
        }
    }
}

} // namespace
} // namespace memvela
