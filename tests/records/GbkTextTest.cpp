// GbkText: code page 936 bytes for what 936 has, GB18030 four-byte sequences for the rest.
#include "records/GbkText.h"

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
    testing::Values(EncodeCase{"ascii", "3,a b,2000-5-1", "3,a b,2000-5-1"},
                    EncodeCase{"hanzi", QStringLiteral("中秋节"), QByteArray("\xD6\xD0\xC7\xEF\xBD\xDA")},
                    // 936 keeps the euro sign in one byte (GB18030 would write A2 E3).
                    EncodeCase{"euro", QStringLiteral("€"), QByteArray("\x80")},
                    EncodeCase{"middleDot", QStringLiteral("·"), QByteArray("\xA1\xA4")},
                    // A private-use character of 936's user area keeps its 936 pair.
                    EncodeCase{"privateUse", QString(QChar(0xE7C7)), QByteArray("\xA8\xBC")},
                    EncodeCase{"emoji", QStringLiteral("生日🎂"),
                               QByteArray("\xC9\xFA\xC8\xD5\x94\x39\xBC\x38")},
                    EncodeCase{"extensionA", QString(QChar(0x3400)) + "x", QByteArray("\x81\x39\xEE\x39x")}),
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

} // namespace
} // namespace memvela
