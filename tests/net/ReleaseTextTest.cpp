// Tests of the release-page text helpers: UTF-8 decoding, marker search and the new-version decision.
#include "BuildConfig.h"
#include "net/ReleaseText.h"

#include <gtest/gtest.h>

using namespace memvela;

namespace {

// Builds a QString from exact UTF-16 units, so expectations can hold surrogate pairs, U+FFFD and
// NUL as plain numbers.
QString Units(std::initializer_list<char16_t> units)
{
    QString s;
    for (char16_t u : units)
        s.append(QChar(u));
    return s;
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString expected;
};

TEST(DecodeUtf8, Table)
{
    // F0 9F 98 80 is U+1F600, which becomes the pair D83D DE00. A sequence past U+10FFFF becomes
    // one U+FFFD, and the next byte starts fresh. Continuation bytes are not checked, so C3
    // followed by 'A' gives (0x03 << 6) | (0x41 & 0x3F) = 0xC1, and 'b' stays. A sequence cut off
    // at the end gives one "?" and stops.
    const DecodeCase cases[] = {
        {"empty", QByteArray(), QString()},
        {"ascii", "abc", "abc"},
        {"two bytes", "\xC3\xA9", Units({0xE9})},
        {"three bytes",
         "\xE4\xB8\xAD"
         "a",
         Units({0x4E2D, 'a'})},
        {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", Units({0xD83D, 0xDE00})},
        {"largest character", "\xF4\x8F\xBF\xBF", Units({0xDBFF, 0xDFFF})},
        {"beyond U+10FFFF",
         "\xF4\x90\x80\x80"
         "a",
         Units({0xFFFD, 'a'})},
        {"five-byte form beyond range", "\xFB\xBF\xBF\xBF\xBF", Units({0xFFFD})},
        {"six-byte lead 0xFF",
         "\xFF\x80\x80\x80\x80\x80"
         "a",
         Units({0xFFFD, 'a'})},
        {"encoded surrogate half", "\xED\xA0\x80", Units({0xFFFD})},
        {"overlong form accepted", "\xC1\x81", "A"},
        {"following bytes not checked",
         "\xC3"
         "A"
         "b",
         Units({0xC1, 'b'})},
        {"stray continuation byte",
         "a\x80"
         "b",
         Units({'a', 0xFFFD, 'b'})},
        {"cut-off sequence ends the text", "ab\xE4\xB8", "ab?"},
        {"cut-off lead alone", "\xF0", "?"},
        {"nul byte kept", QByteArray("a\0b", 3), Units({'a', 0, 'b'})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeUtf8(c.bytes), c.expected) << c.name;
}

struct BetweenCase {
    const char* name;
    QString text;
    QString startMarker;
    QString endMarker;
    int startPos;
    QString expected;
    // 99 is the value found starts with, so 99 here means TextBetween did not write it.
    int expectedFound; // 99 = left as it was
};

TEST(TextBetween, Table)
{
    // found is the 1-based position of the first character after the start marker: in
    // "x[Ver:1.2]y" the marker spans positions 2 to 6, so found is 7. startPos is 1-based as well;
    // 0, a negative value or one past the end yields nothing. So do an empty text between the
    // markers and a missing marker. Markers match in any case.
    const BetweenCase cases[] = {
        {"found", "x[Ver:1.2]y", "[Ver:", "]", 1, "1.2", 7},
        {"start marker in other case", "[vEr:1.0]", "[Ver:", "]", 1, "1.0", 6},
        {"end marker in other case", "<a>X</A>", "<a>", "</a>", 1, "X", 4},
        {"spaces kept", "[Ver: 1.0 ]", "[Ver:", "]", 1, " 1.0 ", 6},
        {"nothing between", "[Ver:]", "[Ver:", "]", 1, "", 99},
        {"no end marker", "[Ver:1.2", "[Ver:", "]", 1, "", 99},
        {"no start marker", "Ver:1.2]", "[Ver:", "]", 1, "", 99},
        {"first start marker counts", "[Ver:1.2][Ver:2.0]", "[Ver:", "]", 1, "1.2", 6},
        {"end marker before start ignored", "a]b[Ver:3]", "[Ver:", "]", 1, "3", 9},
        {"first end after the marker", "[Ver:1]2]", "[Ver:", "]", 1, "1", 6},
        {"search from a later position", "[Ver:1][Ver:2]", "[Ver:", "]", 2, "2", 13},
        {"start position zero", "[Ver:1]", "[Ver:", "]", 0, "", 99},
        {"negative start position", "[Ver:1]", "[Ver:", "]", -5, "", 99},
        {"start position past the end", "[Ver:1]", "[Ver:", "]", 50, "", 99},
        {"empty text", "", "[Ver:", "]", 1, "", 99},
    };
    for (const auto& c : cases) {
        int found = 99;
        EXPECT_EQ(TextBetween(c.text, c.startMarker, c.endMarker, found, c.startPos), c.expected) << c.name;
        EXPECT_EQ(found, c.expectedFound) << c.name;
    }
}

struct NoticeCase {
    const char* name;
    QByteArray page;
    std::optional<QString> expected;
};

TEST(NewReleaseVersion, Table)
{
    // Against own version "1.0", a result comes back whenever the text in the first marker
    // differs, older versions included, with spaces and letter case counting. The limits are 32
    // characters, with an emoji counting once though it takes two UTF-16 units, and no control,
    // line-separator or direction-override characters. A lead byte before the marker swallows "[V"
    // as continuation bytes, so no marker is left.
    const NoticeCase cases[] = {
        {"empty page", QByteArray(), std::nullopt},
        {"no marker", "<html>Memvela</html>", std::nullopt},
        {"own version", "<p>[Ver:1.0]</p>", std::nullopt},
        {"own version, marker lower case", "[ver:1.0]", std::nullopt},
        {"own version, marker upper case", "[VER:1.0]", std::nullopt},
        {"newer", "<p>[Ver:1.2]</p>", QString("1.2")},
        {"older is announced too", "[Ver:0.9]", QString("0.9")},
        {"other case, other version", "[VER:1.2]", QString("1.2")},
        {"space before", "[Ver: 1.0]", QString(" 1.0")},
        {"space after", "[Ver:1.0 ]", QString("1.0 ")},
        {"version differs in case", "[Ver:1.0A]", QString("1.0A")},
        {"empty version", "[Ver:]", std::nullopt},
        {"no end marker", "[Ver:1.2", std::nullopt},
        {"first marker wins", "[Ver:1.0][Ver:1.2]", std::nullopt},
        {"first marker wins, other way", "[Ver:1.2][Ver:1.0]", QString("1.2")},
        {"among Chinese text", "最新版本 [Ver:2.0] 下载", QString("2.0")},
        {"Chinese version text", "[Ver:二]", QString("二")},
        {"cut-off tail after the marker", "[Ver:1.2]\xE4\xB8", QString("1.2")},
        {"lead byte swallows the marker", "\xE4[Ver:1.2]", std::nullopt},
        {"32 characters", "[Ver:" + QByteArray(32, '9') + "]", QString(32, u'9')},
        {"32 Chinese characters", "[Ver:" + QString(32, u'版').toUtf8() + "]", QString(32, u'版')},
        {"33 characters", "[Ver:" + QByteArray(33, '9') + "]", std::nullopt},
        {"three megabytes", "[Ver:" + QByteArray(3 << 20, 'v') + "]", std::nullopt},
        {"line feed", "[Ver:1.2\n<script>]", std::nullopt},
        {"NUL",
         QByteArray("[Ver:1.\0"
                    "2]",
                    10),
         std::nullopt},
        {"escape", "[Ver:\x1B[31m1.2]", std::nullopt},
        {"right-to-left override",
         "[Ver:\xE2\x80\xAE"
         "2.1]",
         std::nullopt},
        {"line separator",
         "[Ver:1\xE2\x80\xA8"
         "2]",
         std::nullopt},
        {"emoji counts as one character", "[Ver:" + QByteArray(31, '1') + "\xF0\x9F\x8E\x82]",
         QString(31, u'1') + QStringLiteral("🎂")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewReleaseVersion(c.page, "1.0"), c.expected) << c.name;
}

TEST(NewReleaseVersion, ComparesWithTheGivenVersionAndCaptionNamesIt)
{
    // The same version as the given one is no news; the caption carries the version text as given.
    EXPECT_EQ(NewReleaseVersion("[Ver:1.2]", "1.2"), std::nullopt);
    EXPECT_EQ(NoticeCaption("1.2"), QString("新版发布! 点这里下载1.2版"));
}

} // namespace

// The footer's notice comes from this page: without TLS anyone on the path could write it.
TEST(ReleaseAddress, DefaultIsHttps)
{
    // kDefaultReleaseUrl is bytes, decoded as UTF-8 before its scheme is checked.
    EXPECT_TRUE(QString::fromUtf8(kDefaultReleaseUrl).startsWith(u"https://")) << kDefaultReleaseUrl;
}
