// Imports against hostile files and failing saves: what a huge name and many dates cost, how long the
// message grows, and what an import that could not be saved says.
#include "ExchangeFixture.h"
#include "exchange/CsvExchange.h"
#include "exchange/ImportEntries.h"
#include "exchange/VcardImport.h"

#include <QDir>

namespace memvela {
namespace {

class HostileImport : public ExchangeFixture {};

// One contact, a name of 200,000 characters and thousands of date lines: each entry holds a name of
// bounded length, and so do the messages, however many there are.
TEST_F(HostileImport, AHugeNameWithManyDatesCostsTheirSumNotTheirProduct)
{
    const QByteArray name(200000, 'N');
    QByteArray file = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\n";
    const int good = 3000;
    const int bad = 3000;
    for (int i = 0; i < good; ++i)
        file += QStringLiteral("BDAY:%1-%2-%3\r\n")
                    .arg(1900 + i / (12 * 28))
                    .arg(1 + i / 28 % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .toLatin1();
    for (int i = 0; i < bad; ++i)
        file += "BDAY:" + QByteArray(30, 'x') + "\r\n";
    file += "END:VCARD\r\n";

    QStringList problems;
    const std::vector<ImportedEntry> entries = ParseVcardEntries(file, problems);
    ASSERT_EQ(entries.size(), size_t(good));
    for (const ImportedEntry& e : entries)
        ASSERT_LE(e.Tip.size(), 256 + 2);
    EXPECT_TRUE(entries.front().Tip.startsWith(QStringLiteral("NNNN")));
    EXPECT_TRUE(entries.front().Tip.endsWith(QStringLiteral("…生日")));
    ASSERT_EQ(problems.size(), bad);
    for (const QString& p : problems)
        ASSERT_LE(p.size(), 160);

    ImportResult result;
    result.problems = problems;
    FileEntries(m_records, entries, result);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.added, good);
    const QStringList lines = DescribeImport(result).split(u'\n');
    ASSERT_EQ(lines.size(), 1 + kShownProblems + 1);
    EXPECT_EQ(lines.back(), QStringLiteral("…及另外 %1 项").arg(bad - kShownProblems));
}

// A control character in a contact's name neither reaches the list nor the messages; a name of
// controls alone is no name.
TEST_F(HostileImport, ContactNamesPassTheNameRule)
{
    const QByteArray file =
        "BEGIN:VCARD\r\nFN:A\xe2\x80\xae\x1b[2JB\r\nBDAY:1990-01-02\r\nBDAY:bad\x1b]2;x\r\n"
        "END:VCARD\r\nBEGIN:VCARD\r\nFN:\x1b\xe2\x80\x8b\r\nBDAY:1990-01-02\r\nEND:VCARD\r\n";
    QStringList problems;
    const std::vector<ImportedEntry> entries = ParseVcardEntries(file, problems);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Tip, QStringLiteral("A[2JB生日"));
    ASSERT_EQ(problems.size(), 2);
    EXPECT_FALSE(problems.join(u' ').contains(QChar(0x1b)));
    EXPECT_TRUE(problems[1].contains(QStringLiteral("联系人没有名字"))) << problems[1].toStdString();
}

// A save that fails imports nothing: the message says so with the reason, and the list holds what it
// held before.
TEST_F(HostileImport, AnImportWhoseSaveFailsSaysNothingWasImported)
{
    Records records(m_dir.filePath(QStringLiteral("gone/数据.txt")), m_clock);
    const struct {
        const char* what;
        std::function<ImportResult()> import;
    } cases[] = {
        {"csv", [&] { return ImportCsv(records, "类型,名称,年,月,日,历法\r\n生日,小明,2000,1,2,公历\r\n"); }},
        {"vcard",
         [&] { return ImportVcard(records, "BEGIN:VCARD\r\nFN:小红\r\nBDAY:1990-01-02\r\nEND:VCARD\r\n"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportResult result = c.import();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.added, 0);
        const QString told = DescribeImport(result);
        EXPECT_TRUE(told.startsWith(QStringLiteral("未导入\n保存数据出错!"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("导入 1 项")));
        EXPECT_EQ(records.CountdownItems().Count(), 0);
        EXPECT_EQ(records.CountUpItems().Count(), 0);
    }
}

} // namespace
} // namespace memvela
