// The list as text: views, the day limit, the age suffix, and a read that leaves the file alone.
#include "exchange/ListRows.h"
#include "ExchangeFixture.h"
#include "cli/ExchangeCommands.h"
#include "prefs/Preferences.h"

namespace memvela {
namespace {

class List : public ExchangeFixture {
protected:
    // Each GBK-encoded row has the fields add() fills: type, name, year, month, day, calendar
    // flag, Gregorian date and next date. 奶奶生日 has a stale next date of 2020-12-14.
    void SetUp() override
    {
        writeAll(dataPath(),
                 GbkText().Encode(QStringLiteral("1,奶奶生日,1940,12,14,1,1940-12-14,2020-12-14\r\n"
                                                 "2,结婚,2010,12,15,1,2010-12-15,2026-12-15\r\n"
                                                 "3,元旦,2000,1,1,1,2000-1-1,2027-1-1\r\n"
                                                 "3,春节,2000,1,1,0,2000-2-5,2027-2-6\r\n"
                                                 "10,认识,2026,12,1,1,2026-12-1,2026-12-1\r\n")));
        m_settings = std::make_unique<QSettings>(path(QStringLiteral("Memvela.ini")), QSettings::IniFormat);
    }

    // Returns standard output and error joined, so a test sees messages from either stream. code
    // is optional.
    QString run(int view, std::optional<int> days, int* code = nullptr)
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        const int rc = ListCommand({dataPath(), *m_settings, m_clock, o, e}, view, days);
        if (code)
            *code = rc;
        return out + err;
    }

    std::unique_ptr<QSettings> m_settings;
};

TEST_F(List, PrintsTheRowsOfEachViewAsTheWindowShowsThem)
{
    const QByteArray before = readAll(dataPath());
    int code = -1;
    // Days from 2026-12-13: 2027-1-1 is 18 + 1 = 19 days away, and 2027-2-6 is 18 + 31 + 6 = 55
    // days away. One day away shows 【明天】 and two days 〖后天〗.
    EXPECT_EQ(run(0, std::nullopt, &code), QStringLiteral("奶奶生日 2026-12-14\t【明天】\n"
                                                          "结婚 2026-12-15\t〖后天〗\n"
                                                          "元旦 2027-1-1\t19天\n"
                                                          "春节 正月初一 2027-2-6\t55天\n"));
    EXPECT_EQ(code, 0);
    // View 1 shows the counting-up entry: 13 days since 2026-12-1. Views 2 to 4 show types 1, 2
    // and 3. A day limit of 1 leaves only tomorrow, and -1 leaves nothing.
    EXPECT_EQ(run(1, std::nullopt), QStringLiteral("认识\t13天\n"));
    EXPECT_EQ(run(2, std::nullopt), QStringLiteral("奶奶生日 2026-12-14\t【明天】\n"));
    EXPECT_EQ(run(3, std::nullopt), QStringLiteral("结婚 2026-12-15\t〖后天〗\n"));
    EXPECT_EQ(run(4, 30), QStringLiteral("元旦 2027-1-1\t19天\n"));
    EXPECT_EQ(run(0, 1), QStringLiteral("奶奶生日 2026-12-14\t【明天】\n"));
    EXPECT_EQ(run(0, -1), QString());
    // The stale next date of 奶奶生日 was found again in memory only.
    EXPECT_EQ(readAll(dataPath()), before);
}

// 搬家 is 10 days past: it comes last, and any day limit, even 400, drops it. 小明生日 has year 0, so it
// gets no age even with ages shown. With lunar dates off, 春节 loses 正月初一.
TEST_F(List, LunarDatesFollowTheSettingAndPastOneTimeDaysComeLastAndAreNeverDue)
{
    writeAll(dataPath(), GbkText().Encode(QStringLiteral("3,春节,2000,1,1,0,2000-2-5,2027-2-6\r\n"
                                                         "103,搬家,2026,12,3,1,2026-12-3,2026-12-3\r\n"
                                                         "103,考试,2026,12,20,1,2026-12-20,2026-12-20\r\n"
                                                         "1,小明生日,0,12,14,1,2000-12-14,2000-12-14\r\n")));
    Preferences(*m_settings).SetShowAge(true);
    EXPECT_EQ(run(0, std::nullopt), QStringLiteral("小明生日 2026-12-14\t【明天】\n"
                                                   "考试 2026-12-20\t7天\n"
                                                   "春节 正月初一 2027-2-6\t55天\n"
                                                   "搬家 2026-12-3\t已过10天\n"));
    EXPECT_EQ(run(0, 400), QStringLiteral("小明生日 2026-12-14\t【明天】\n"
                                          "考试 2026-12-20\t7天\n"
                                          "春节 正月初一 2027-2-6\t55天\n"));
    Preferences(*m_settings).SetShowLunarDate(false);
    EXPECT_EQ(run(4, std::nullopt), QStringLiteral("考试 2026-12-20\t7天\n"
                                                   "春节 2027-2-6\t55天\n"
                                                   "搬家 2026-12-3\t已过10天\n"));
}

TEST_F(List, AgeSuffixFollowsTheSetting)
{
    // Ages at the next occurrence: 2026 - 1940 = 86 and 2026 - 2010 = 16.
    Preferences(*m_settings).SetShowAge(true);
    EXPECT_EQ(run(0, 2),
              QStringLiteral("奶奶生日 2026-12-14 86岁\t【明天】\n结婚 2026-12-15 16周年\t〖后天〗\n"));
}

TEST_F(List, BadViewAndMissingFileAreErrorsAndCreateNothing)
{
    // An unknown view exits with code 2 and prints a message. A missing data file exits with code
    // 1 and is not created.
    int code = -1;
    EXPECT_FALSE(run(5, std::nullopt, &code).isEmpty());
    EXPECT_EQ(code, 2);
    QFile::remove(dataPath());
    EXPECT_TRUE(run(0, std::nullopt, &code).contains(QStringLiteral("读取数据出错!")));
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(QFile::exists(dataPath()));
}

} // namespace
} // namespace memvela
