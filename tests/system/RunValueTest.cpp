// The autostart value's text: what is written, and which stored texts count as starting this program.
#include "system/AutoStartValue.h"

#include <gtest/gtest.h>

namespace memvela::test {
namespace {

// The path has a space and non-ASCII characters, so splitting it at whitespace would cut it apart.
const QString kExe = QStringLiteral("C:\\Program Files\\Memvela 纪念\\memvela.exe");

TEST(RunValue, QuotedCommandNamesTheWholePathAgain)
{
    // A doubled backslash must be kept as written, not collapsed.
    const QString paths[] = {kExe, QStringLiteral("D:\\\\memvela.exe"), QStringLiteral("C:\\a\\b.exe")};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QString quoted = QuotedRunCommand(path);
        EXPECT_EQ(quoted, QLatin1Char('"') + path + QLatin1Char('"'));
        EXPECT_EQ(RunCommandProgram(quoted), path);
        EXPECT_TRUE(RunValueStartsProgram(quoted, path));
        // AutoStartValue's result must count as this program as well.
        EXPECT_TRUE(RunValueStartsProgram(AutoStartValue(path), path));
    }
}

// Plain, upper-case and space-padded forms count as this program; arguments, unbalanced or split
// quotes, another path, empty quotes, empty text and placeholder text do not.
TEST(RunValue, StoredTextsThatCountAsOn)
{
    const struct {
        QString stored;
        bool on;
    } cases[] = {
        {QLatin1Char('"') + kExe + QLatin1Char('"'), true},
        {kExe, true}, // written before the quoting
        {kExe.toUpper(), true},
        {QStringLiteral("  \"") + kExe + QStringLiteral("\" "), true},
        {QLatin1Char('"') + kExe + QStringLiteral("\" --hidden"), false},
        {QLatin1Char('"') + kExe, false},
        {kExe + QLatin1Char('"'), false},
        {QStringLiteral("\"C:\\Program\" \"Files\\Memvela 纪念\\memvela.exe\""), false},
        {QStringLiteral("C:\\Program Files\\Other\\memvela.exe"), false},
        {QStringLiteral("\"\""), false},
        {QString(), false},
        {QStringLiteral("(空值)"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(RunValueStartsProgram(c.stored, kExe), c.on);
    }
    // Empty quotes do not match even an empty program path.
    EXPECT_FALSE(RunValueStartsProgram(QStringLiteral("\"\""), QString()));
}

} // namespace
} // namespace memvela::test
