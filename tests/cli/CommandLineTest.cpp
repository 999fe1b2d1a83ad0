// The command line as the program reads it, before any application object exists.
#include "cli/CommandLine.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

// Google Test prints a failing QString through this, as quoted text rather than a dump of raw
// object bytes; it lives in the global namespace, beside QString, so argument-dependent lookup
// finds it.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace memvela {
namespace {

// The parser is handed its locale explicitly, so these two pick the English and the Chinese texts
// whatever locale the machine running the tests has.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kChinese(QLocale::Chinese, QLocale::China);

ParsedCommandLine Parse(QStringList arguments, const QLocale& locale = kEnglish)
{
    // The first entry stands for the program itself, as argv[0] does, so the options under test
    // begin at the second.
    arguments.prepend(QStringLiteral("/usr/bin/memvela"));
    // With no width argument the help comes at full width; the later tests check that this is at
    // most 79 columns.
    return ParseCommandLine(arguments, locale);
}

// Columns a terminal gives the text: East Asian wide characters take two.
int Columns(QStringView line)
{
    // Each UTF-16 unit at or past U+1100 counts two, others one: "用法 a" gives 2 + 2 + 1 + 1 = 6.
    int columns = 0;
    for (const QChar c : line)
        columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}

using Action = ParsedCommandLine::Action;

TEST(CommandLine, VersionAndHelpPrintAndEndWell)
{
    for (const char* option : {"--version", "-v"}) {
        const ParsedCommandLine r = Parse({QString::fromLatin1(option)});
        EXPECT_EQ(r.action, Action::Print) << option;
        // The version text is compared whole, including its closing newline.
        EXPECT_EQ(r.text, QStringLiteral("Memvela 1.0\n"));
        EXPECT_EQ(r.exitCode, 0);
    }
    for (const char* option : {"--help", "-h"}) {
        const ParsedCommandLine r = Parse({QString::fromLatin1(option)});
        EXPECT_EQ(r.action, Action::Print) << option;
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Usage: memvela [options]\n"))) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QStringLiteral("--data <FILE>")));
        EXPECT_TRUE(r.text.contains(QStringLiteral("--version")));
        // Qt's own options are accepted but not offered.
        EXPECT_FALSE(r.text.contains(QStringLiteral("platform")));
        EXPECT_EQ(r.exitCode, 0);
    }
    // Help wins over anything else that was asked.
    EXPECT_EQ(Parse({QStringLiteral("--data"), QStringLiteral("x"), QStringLiteral("--help")}).action,
              Action::Print);
}

// Every case must run the application with status 0; an empty QString means no data file was
// named.
TEST(CommandLine, DataFileInEveryForm)
{
    const struct {
        QStringList args;
        QString file;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("--data"), QStringLiteral("/tmp/a b/数据.txt")},
         QStringLiteral("/tmp/a b/数据.txt")},
        {{QStringLiteral("--data=rel/x.txt")}, QStringLiteral("rel/x.txt")},
        {{QStringLiteral("-data"), QStringLiteral("y.txt")}, QStringLiteral("y.txt")},
        // A value that looks like an option is still the value.
        {{QStringLiteral("--data"), QStringLiteral("--help")}, QStringLiteral("--help")},
        // Qt's own options pass through to the application.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-session"),
          QStringLiteral("1a2b"), QStringLiteral("-reverse"), QStringLiteral("--data"), QStringLiteral("z")},
         QStringLiteral("z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ParsedCommandLine r = Parse(c.args);
        // Qt's own options (-platform, -session, -reverse) must neither fail the parse nor take
        // the data file's place.
        EXPECT_EQ(r.action, Action::Run);
        EXPECT_EQ(r.options.dataFile, c.file);
        EXPECT_EQ(r.exitCode, 0);
    }
}

// Each case names the text that the first line must contain, quoting the offending argument or
// option.
TEST(CommandLine, UnusableArgumentsGiveOneLineAndStatusTwo)
{
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--bogus")}, "bogus"},
        {{QStringLiteral("-x")}, "'-x'"},
        {{QStringLiteral("--data")}, "--data"},
        {{QStringLiteral("--data=")}, "--data"},
        {{QStringLiteral("--data"), QString()}, "--data"},
        {{QStringLiteral("--version=3")}, "version"},
        {{QStringLiteral("stray")}, "stray"},
        {{QStringLiteral("-platform")}, "platform"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ParsedCommandLine r = Parse(c.args);
        EXPECT_EQ(r.action, Action::Fail);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("memvela: "))) << r.text.toStdString();
        EXPECT_TRUE(r.text.endsWith(QLatin1Char('\n')));
        const QStringList lines = r.text.split(QLatin1Char('\n'));
        // Two newline-terminated lines split into three parts, the last of them empty.
        ASSERT_EQ(lines.size(), 3) << r.text.toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.says))) << r.text.toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("Run 'memvela --help' for usage."));
    }
}

// The cases cover the whole failure text, so the pointer to --help must be translated too, not
// only the fault's line.
TEST(CommandLine, ChineseLocaleGetsChineseMessagesAndHelp)
{
    // The fault's line and the pointer to --help, for Qt's parse errors, ours and the exchange options'.
    const struct {
        QStringList args;
        const char* line;
    } cases[] = {
        {{QStringLiteral("--bogus")}, "memvela: 没有“--bogus”这个选项。"},
        {{QStringLiteral("-x=1")}, "memvela: 没有“-x”这个选项。"},
        {{QStringLiteral("--data")}, "memvela: “--data”后面缺少值。"},
        {{QStringLiteral("--version=3")}, "memvela: “--version”不带值。"},
        {{QStringLiteral("stray")}, "memvela: 多余的参数“stray”。"},
        {{QStringLiteral("--data=")}, "memvela: --data 的值是空的。"},
        {{QStringLiteral("--list"), QStringLiteral("--view"), QStringLiteral("9")},
         "memvela: --view 的值应是 0 到 4 的数字。"},
        {{QStringLiteral("--list"), QStringLiteral("--export-csv"), QStringLiteral("a")},
         "memvela: --list、--export-ics、--export-csv、--import-csv 和 --import-vcf 只能用一个。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ParsedCommandLine r = Parse(c.args, kChinese);
        EXPECT_EQ(r.action, Action::Fail);
        EXPECT_EQ(r.exitCode, 2);
        // The fault's line and the Chinese pointer to --help each end in a newline, just as in
        // English.
        EXPECT_EQ(r.text, QString::fromUtf8(c.line) + QStringLiteral("\n请运行 memvela --help 查看用法。\n"));
    }
    // Another Chinese locale reads the same; a locale without a translation gets English.
    EXPECT_TRUE(Parse({QStringLiteral("-q")}, QLocale(QLocale::Chinese, QLocale::Taiwan))
                    .text.contains(QStringLiteral("查看用法")));
    EXPECT_TRUE(Parse({QStringLiteral("-q")}, QLocale(QLocale::German, QLocale::Germany))
                    .text.endsWith(QStringLiteral("Run 'memvela --help' for usage.\n")));

    // The help itself is translated, its headings included, and uses the full-width colon after 用法
    // and 选项.
    const QString help = Parse({QStringLiteral("--help")}, kChinese).text;
    EXPECT_TRUE(help.startsWith(QStringLiteral("用法：memvela [选项]\n"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("\n选项：\n")));
    EXPECT_TRUE(help.contains(QStringLiteral("显示这份帮助后退出。")));
    EXPECT_TRUE(help.contains(QStringLiteral("添加 vCard 联系人的生日和纪念日。")));
}

TEST(CommandLine, HelpOffersEveryOptionWithinEightyColumnsInBothLanguages)
{
    for (const QLocale& locale : {kEnglish, kChinese}) {
        SCOPED_TRACE(locale.name().toStdString());
        const QString help = Parse({QStringLiteral("--help")}, locale).text;
        for (const char* option : {"-h, --help", "-v, --version", "--data <FILE>", "--list", "--view <V>",
                                   "--days <N>", "--export-ics <FILE>", "--years <N>", "--export-csv <FILE>",
                                   "--import-csv <FILE>", "--import-vcf <FILE>"})
            EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + QString::fromLatin1(option))) << option;
        // Every line fits; a wrapped description goes on under its own column.
        const QStringList lines = help.split(QLatin1Char('\n'));
        // "  -h, --help" is 12 characters long, so the first non-space at index 12 or later is
        // where the descriptions' column starts.
        const qsizetype indent = lines.filter(QStringLiteral("  -h, --help"))
                                     .value(0)
                                     .indexOf(QRegularExpression(QStringLiteral("\\S")), 12);
        // A missing help line makes indexOf return -1, so this also stops the test when that line
        // is absent.
        ASSERT_GT(indent, 12);
        for (const QString& line : lines) {
            // 79 is the limit, so no line fills an 80-column terminal completely.
            EXPECT_LE(Columns(line), 79) << line.toStdString();
            // Option lines start with two spaces and a dash; three spaces mark a wrapped
            // description line, which must start in the descriptions' column.
            if (line.startsWith(QStringLiteral("   "))) {
                EXPECT_EQ(line.indexOf(QRegularExpression(QStringLiteral("\\S"))), indent)
                    << line.toStdString();
            }
        }
    }
}

// A console narrower than the help gets it wrapped to its own width (a line as wide as the console
// would leave an empty one after it), with nothing lost or split; too narrow a one gets the narrowest.
TEST(CommandLine, HelpFitsANarrowerConsoleWordForWord)
{
    // Dropping all whitespace leaves the help's characters in order, so wrapping at any width must
    // neither lose nor add any.
    const auto words = [](const QString& help) {
        return help.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(QString());
    };
    const struct {
        int columns;
        int widest;
    } cases[] = {{kHelpColumns, 79}, {200, 79}, {64, 63}, {50, 49}, {kNarrowestHelp, 39}, {12, 39}, {0, 39}};
    for (const QLocale& locale : {kEnglish, kChinese}) {
        const QString whole = Parse({QStringLiteral("--help")}, locale).text;
        for (const auto& c : cases) {
            SCOPED_TRACE(locale.name().toStdString() + " in " + std::to_string(c.columns) + " columns");
            const QString help =
                ParseCommandLine({QStringLiteral("memvela"), QStringLiteral("--help")}, locale, c.columns)
                    .text;
            int widest = 0;
            for (const QString& line : help.split(QLatin1Char('\n')))
                widest = std::max(widest, Columns(line));
            EXPECT_LE(widest, c.widest) << help.toStdString();
            // A bound 11 columns below the limit keeps the wrap from being needlessly narrow.
            EXPECT_GT(widest, c.widest - 12); // and uses the width it has
            EXPECT_EQ(words(help), words(whole));
            // A narrower console must actually wrap, giving more newlines than the full-width help
            // has.
            if (c.columns < kHelpColumns)
                EXPECT_GT(help.count(QLatin1Char('\n')), whole.count(QLatin1Char('\n')));
        }
    }
}

// Any text after '=' is dropped before matching, so --day=3 is compared as --day and suggests
// --days.
TEST(CommandLine, AMistypedOptionOffersTheNearestOne)
{
    const struct {
        const char* typed;
        QLocale locale;
        const char* line;
    } cases[] = {
        {"--lst", kEnglish, "memvela: Unknown option '--lst'. Did you mean '--list'?"},
        {"--exportcsv", kEnglish, "memvela: Unknown option '--exportcsv'. Did you mean '--export-csv'?"},
        {"--day=3", kEnglish, "memvela: Unknown option '--day'. Did you mean '--days'?"},
        {"--vresion", kEnglish, "memvela: Unknown option '--vresion'. Did you mean '--version'?"},
        {"--lst", kChinese, "memvela: 没有“--lst”这个选项。是不是想用“--list”？"},
        // Too far from any, or as near to two: no guess.
        {"--bogus", kEnglish, "memvela: Unknown option '--bogus'."},
        {"--export", kEnglish, "memvela: Unknown option '--export'."},
        {"--export-cs", kEnglish, "memvela: Unknown option '--export-cs'."},
        {"-q", kEnglish, "memvela: Unknown option '-q'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const ParsedCommandLine r = Parse({QString::fromUtf8(c.typed)}, c.locale);
        EXPECT_EQ(r.exitCode, 2);
        // Only the first line is compared; the second is the pointer to --help tested above.
        EXPECT_EQ(r.text.section(QLatin1Char('\n'), 0, 0), QString::fromUtf8(c.line));
    }
}

// A Chinese description breaks where a phrase ends or at a space, never inside a word (多少/天).
TEST(CommandLine, ChineseHelpBreaksBetweenPhrases)
{
    // Lines may end in closing punctuation and begin with opening punctuation, since neither
    // splits a phrase.
    const QString phraseEnd = QStringLiteral("，。、；：！？）」』》”’");
    const QString phraseStart = QStringLiteral("（「『《“‘");
    const QStringList lines = Parse({QStringLiteral("--help")}, kChinese).text.split(QLatin1Char('\n'));
    int continued = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString next = lines[i].trimmed();
        const QString before = lines[i - 1];
        // Blank lines, option lines, and the usage line starting with 用 are skipped, which leaves
        // only continued descriptions to check.
        if (next.isEmpty() || before.isEmpty() || next.startsWith(u'-') || lines[i].startsWith(u'用'))
            continue;
        ++continued;
        const QChar last = before.back();
        const QChar first = next.front();
        // A word with Latin letters in it (数据.txt) stands between spaces of its own, which may break.
        const bool latinWord =
            next.contains(QRegularExpression(QStringLiteral("^[^\\s，。、；：（）]*[A-Za-z]")));
        // Any ASCII character at either side of the break passes, because breaks at spaces around
        // Latin text are allowed.
        EXPECT_TRUE(phraseEnd.contains(last) || last.unicode() < 0x80 || phraseStart.contains(first) ||
                    first.unicode() < 0x80 || latinWord)
            << before.toStdString() << " / " << next.toStdString();
    }
    // At least three continued lines must be checked, so a help that never wraps cannot pass by
    // checking nothing.
    EXPECT_GT(continued, 2); // the help does wrap
}

} // namespace
} // namespace memvela
