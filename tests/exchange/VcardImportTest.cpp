// Contacts from a phone, an Apple address book and a mail program, as they export them.
#include "exchange/VcardImport.h"
#include "ExchangeFixture.h"

#include <ctime>
#include <functional>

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
                  {u"1|张三生日|1950-1-1|1", u"1|欧阳娜娜生日|1988-12-31|1", u"1|John Smith生日|0-7-4|1",
                   u"1|赵六生日|1990-2-30|1"},
                  {u"第30行 赵六：日期不存在!"}},
        // vCard 3.0 from an Apple address book: typed dates, labelled anniversaries, a stand-in year for
        // a birthday without one, a folded name, escapes.
        VcardCase{
            "icloud_contacts.vcf",
            {u"1|李四生日|1985-3-15|1", u"2|李四纪念日|2010-5-20|1",
             u"1|Mei Chen (陈美), 设计部生日|0-8-20|1",
             u"1|司马长名字的联系人司马长名字的联系人司马长名字的联系人司马长名字的联系人生日|1975-11-11|1"},
            {}},
        // vCard 4.0 from a mail program: basic dates, ANNIVERSARY, a year-less --MMDD, a text date.
        VcardCase{"mail_program_v4.vcf",
                  {u"1|周七生日|1960-6-6|1", u"2|周七纪念日|1985-1-1|1", u"1|吴八生日|0-1-1|1",
                   u"1|郑九生日|2101-1-1|1"},
                  {u"吴八：纪念日“circa 1800”无法识别", u"郑九：年份不能超过2100年"}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Vcard, ImportFilesOnceAndNeverTwice)
{
    const ImportResult first = ImportVcard(m_records, fixture("icloud_contacts.vcf"));
    EXPECT_EQ(first.added, 4);
    ASSERT_TRUE(QFile::exists(dataPath()));
    Records reloaded(dataPath(), m_clock);
    ASSERT_TRUE(reloaded.LoadData());
    EXPECT_EQ(reloaded.CountdownItems().Count(), 4);
    const ImportResult again = ImportVcard(reloaded, fixture("icloud_contacts.vcf"));
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.duplicates, 4);
    EXPECT_EQ(reloaded.CountdownItems().Count(), 4);
}

// A one-contact file with a birthday, for what the name's value turns into.
QByteArray withName(const QByteArray& nameLines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + nameLines + "\r\nBDAY:1990-01-01\r\nEND:VCARD\r\n";
}

TEST_F(Vcard, EncodedAndEscapedNamesAreReadAsWritten)
{
    const struct {
        QByteArray lines;
        const char16_t* name;
    } cases[] = {
        {"FN;ENCODING=b:5byg5LiJ", u"张三"},
        {"FN;ENCODING=BASE64;CHARSET=UTF-8:5byg5LiJ", u"张三"},
        {"FN;ENCODING=B;CHARSET=GB18030:1cXI/Q==", u"张三"},
        {"N:O\\;Brien;Pat;;;", u"Pat O;Brien"},
        {"N:张\\,王;三;;;", u"张,王三"},
        {"FN:A\\, B\\\\C\\nD", u"A, B\\C D"},
        {"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=\r\n=E4=B8=89", u"张三"},
        {"FN:Long\r\n  Name", u"Long Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.toStdString());
        QStringList problems;
        const auto entries = ParseVcardEntries(withName(c.lines), problems);
        ASSERT_EQ(entries.size(), 1u) << problems.join(u'\n').toStdString();
        EXPECT_EQ(entries[0].Tip, QString::fromUtf16(c.name) + QStringLiteral("生日"));
        EXPECT_TRUE(problems.isEmpty());
    }
}

// Processor seconds of this thread: time the machine gives to other work does not count.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Seconds a parse takes, from repeated parses of at least 50 ms in all.
double parseSeconds(const QByteArray& bytes)
{
    const double start = threadSeconds();
    int runs = 0;
    double elapsed = 0;
    do {
        QStringList problems;
        ParseVcardEntries(bytes, problems);
        ++runs;
        elapsed = threadSeconds() - start;
    } while (elapsed < 0.05);
    return elapsed / runs;
}

// Files shaped to make a careless reader slow: growing folded lines, repeated parameters, many contacts.
// Large enough that neither size fits in a cache, where a step in the memory system would look like a
// step in the work.
TEST_F(Vcard, ReadingTimeGrowsInProportionToTheFile)
{
    const struct {
        const char* shape;
        std::function<QByteArray(int)> make;
        int n;
    } shapes[] = {
        {"a quoted-printable note folded many times",
         [](int n) {
             QByteArray b = "BEGIN:VCARD\r\nFN:X\r\nNOTE;ENCODING=QUOTED-PRINTABLE:x=\r\n";
             for (int i = 0; i < n; ++i)
                 b += " ab=\r\n";
             return b + " end\r\nBDAY:1990-01-01\r\nEND:VCARD\r\n";
         },
         50000},
        {"one parameter repeated",
         [](int n) {
             QByteArray b = "BEGIN:VCARD\r\nFN:X\r\nBDAY";
             for (int i = 0; i < n; ++i)
                 b += ";a";
             return b + ":1990-01-01\r\nEND:VCARD\r\n";
         },
         100000},
        {"many contacts",
         [](int n) {
             QByteArray b;
             for (int i = 0; i < n; ++i)
                 b += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:姓;名" + QByteArray::number(i) +
                      ";;;\r\nBDAY:1990-01-01\r\nEND:VCARD\r\n";
             return b;
         },
         5000},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.shape);
        const QByteArray small = s.make(s.n);
        const QByteArray large = s.make(4 * s.n);
        // The best of three, taken in turns, so that the machine's other work weighs on both alike.
        double once = 1e9;
        double four = 1e9;
        for (int i = 0; i < 3; ++i) {
            once = std::min(once, parseSeconds(small));
            four = std::min(four, parseSeconds(large));
        }
        // A reader that goes back over what it has read takes sixteen times as long; eight leaves room
        // for the caches of a machine busy with other work (six was once missed under the sanitizers).
        EXPECT_LE(four, 8 * once) << once << " s for " << s.n << ", " << four << " s for four times as much";
    }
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
