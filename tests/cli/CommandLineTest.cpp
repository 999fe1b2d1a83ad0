// The command line as the program reads it, before any application object exists.
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace memvela {
namespace {

ParsedCommandLine Parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("/usr/bin/memvela"));
    return ParseCommandLine(arguments);
}

using Action = ParsedCommandLine::Action;

TEST(CommandLine, VersionAndHelpPrintAndEndWell)
{
    for (const char* option : {"--version", "-v"}) {
        const ParsedCommandLine r = Parse({QString::fromLatin1(option)});
        EXPECT_EQ(r.action, Action::Print) << option;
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
        EXPECT_EQ(r.action, Action::Run);
        EXPECT_EQ(r.options.dataFile, c.file);
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST(CommandLine, UnusableArgumentsGiveOneLineAndStatusTwo)
{
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--bogus")}, "bogus"},
        {{QStringLiteral("-x")}, "'x'"},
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
        EXPECT_EQ(r.text.count(QLatin1Char('\n')), 1);
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.says))) << r.text.toStdString();
    }
}

} // namespace
} // namespace memvela
