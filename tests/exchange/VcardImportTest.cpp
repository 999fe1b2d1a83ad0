// Contacts from a phone, an Apple address book and a mail program, as they export them.
#include "exchange/VcardImport.h"
#include "ExchangeFixture.h"

namespace memvela {
namespace {

class Vcard : public ExchangeFixture {
protected:
    static QByteArray fixture(const char* name)
    {
        return readAll(QStringLiteral(MEMVELA_TEST_DATA_DIR "/exchange/") + QLatin1String(name));
    }
    static QStringList filed(const std::vector<ImportedEntry>& entries)
    {
        QStringList out;
        for (const ImportedEntry& e : entries)
            out << QStringLiteral("%1|%2|%3-%4-%5|%6")
                       .arg(e.DateType)
                       .arg(e.Tip)
                       .arg(e.year)
                       .arg(e.month)
                       .arg(e.day)
                       .arg(e.isGL);
        return out;
    }
};

struct VcardCase {
    const char* file;
    std::vector<const char16_t*> entries;  // kind|name|date|calendar as filed
    std::vector<const char16_t*> problems; // a part of each message, in order
};

class VcardFixtures : public Vcard, public testing::WithParamInterface<VcardCase> {};

TEST_P(VcardFixtures, BirthdaysAndAnniversariesAreReadAndTheRestReported)
{
    const VcardCase& c = GetParam();
    QStringList problems;
    const auto entries = ParseVcardEntries(fixture(c.file), problems);
    QStringList expected;
    for (const char16_t* e : c.entries)
        expected << QString::fromUtf16(e);
    EXPECT_EQ(filed(entries), expected);

    // Dates the editor refuses are reported when filing.
    const ImportResult result = ImportVcard(m_records, fixture(c.file));
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(result.problems.size(), qsizetype(c.problems.size()))
        << result.problems.join(u'\n').toStdString();
    for (size_t i = 0; i < c.problems.size(); ++i)
        EXPECT_TRUE(result.problems[qsizetype(i)].contains(QString::fromUtf16(c.problems[i])))
            << result.problems[qsizetype(i)].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, VcardFixtures,
    testing::Values(
        // vCard 2.1 from a phone: quoted-printable names, one broken by a soft line break.
        VcardCase{"android_phone.vcf",
                  {u"1|张三生日|1950-1-1|1", u"1|欧阳娜娜生日|1988-12-31|1", u"1|赵六生日|1990-2-30|1"},
                  {u"第19行：John Smith的生日没有年份", u"第30行：日期不存在!"}},
        // vCard 3.0 from an Apple address book: typed dates, labelled anniversaries, a stand-in year for
        // a birthday without one, a folded name, escapes.
        VcardCase{
            "icloud_contacts.vcf",
            {u"1|李四生日|1985-3-15|1", u"2|李四纪念日|2010-5-20|1",
             u"1|司马长名字的联系人司马长名字的联系人司马长名字的联系人司马长名字的联系人生日|1975-11-11|1"},
            {u"Mei Chen (陈美), 设计部的生日没有年份"}},
        // vCard 4.0 from a mail program: basic dates, ANNIVERSARY, a year-less --MMDD, a text date.
        VcardCase{"mail_program_v4.vcf",
                  {u"1|周七生日|1960-6-6|1", u"2|周七纪念日|1985-1-1|1", u"1|郑九生日|2101-1-1|1"},
                  {u"吴八的生日没有年份", u"吴八的纪念日“circa 1800”无法识别", u"年份不能超过2100年"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Vcard, ImportFilesOnceAndNeverTwice)
{
    const ImportResult first = ImportVcard(m_records, fixture("icloud_contacts.vcf"));
    EXPECT_EQ(first.added, 3);
    ASSERT_TRUE(QFile::exists(dataPath()));
    Records reloaded(dataPath(), m_clock);
    ASSERT_TRUE(reloaded.LoadData());
    EXPECT_EQ(reloaded.CountdownItems().Count(), 3);
    const ImportResult again = ImportVcard(reloaded, fixture("icloud_contacts.vcf"));
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 3);
    EXPECT_EQ(reloaded.CountdownItems().Count(), 3);
}

TEST_F(Vcard, NoContactsIsSaidSo)
{
    for (const QByteArray& bytes : {QByteArray(), QByteArray("hello\r\nworld"), QByteArray("\xff\xfe\x00")}) {
        const ImportResult result = ImportVcard(m_records, bytes);
        EXPECT_EQ(result.added, 0);
        EXPECT_EQ(result.problems.size(), 1);
    }
    EXPECT_FALSE(QFile::exists(dataPath()));
}

} // namespace
} // namespace memvela
