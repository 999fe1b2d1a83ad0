// The rules an entry meets: dates the editor accepts and the age beside a date.
#include "ExchangeFixture.h"
#include "exchange/IcsExport.h"
#include "exchange/ImportEntries.h"
#include "records/EntryName.h"
#include "records/ListText.h"

#include <string_view>

namespace memvela {
namespace {

struct DateCase {
    int year, month, day, isGL;
    const char* expected; // the Gregorian day, or the editor's message
};

class EntryDateRules : public testing::TestWithParam<DateCase> {};

TEST_P(EntryDateRules, AcceptsExistingDatesUpTo2100)
{
    const DateCase& c = GetParam();
    QString why;
    const auto d = EntryGLDate(c.year, c.month, c.day, c.isGL, &why);
    EXPECT_EQ(d ? FormatDate(*d) : why.toStdString(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryDateRules,
    testing::Values(DateCase{2000, 2, 29, 1, "2000-2-29"}, DateCase{1900, 2, 29, 1, "日期不存在!"},
                    DateCase{2100, 12, 31, 1, "2100-12-31"}, DateCase{2101, 1, 1, 1, "年份不能超过2100年"},
                    DateCase{1800, 1, 1, 1, "1800-1-1"}, DateCase{0, 1, 1, 1, "日期不存在!"},
                    DateCase{2024, 13, 1, 1, "日期不存在!"},
                    // Lunar: the regular month, and a day 30 the month lacks.
                    DateCase{2020, 4, 8, 0, "2020-4-30"}, DateCase{2024, 12, 30, 0, "日期不存在!"},
                    DateCase{2026, 2, 29, 0, "2026-4-16"}, DateCase{1899, 1, 1, 0, "日期不存在!"},
                    DateCase{2101, 1, 1, 0, "年份不能超过2100年"},
                    // Leap month: only in a year that has it, and only days it has.
                    DateCase{2020, 4, 8, 2, "2020-5-30"}, DateCase{2023, 2, 1, 2, "2023-3-22"},
                    DateCase{2021, 4, 8, 2, "日期不存在!"}, DateCase{2020, 5, 1, 2, "日期不存在!"},
                    DateCase{2020, 4, 30, 2, "日期不存在!"}));

struct AgeCase {
    const char* name;
    int32_t type;
    int year, month, day, isGL;
    const char* expected; // column 1 with the suffix on
};

class Ages : public ExchangeFixture, public testing::WithParamInterface<AgeCase> {};

TEST_P(Ages, SuffixCountsYearsInTheEntrysCalendar)
{
    const AgeCase& c = GetParam();
    const clsInfoDate& r = add(c.type, QStringLiteral("某"), c.year, c.month, c.day, c.isGL);
    EXPECT_EQ(EntryText(r, true).toStdString(), c.expected);
    EXPECT_EQ(EntryText(r, false), EntryText(r, true).section(u' ', 0, 1));
}

// Today is 2026-12-13; lunar 2027 begins on 2027-02-06.
INSTANTIATE_TEST_SUITE_P(Table, Ages,
                         testing::Values(
                             // 腊月二十 of lunar 2026 falls in Gregorian 2027, still lunar year 2026.
                             AgeCase{"lunarBeforeNewYear", 1, 1990, 12, 20, 0, "某 2027-1-27 36岁"},
                             AgeCase{"lunarAfterNewYear", 1, 1990, 1, 5, 0, "某 2027-2-10 37岁"},
                             AgeCase{"gregorianAcrossTheYear", 1, 1990, 1, 5, 1, "某 2027-1-5 37岁"},
                             AgeCase{"memorialDay", 2, 2010, 12, 13, 1, "某 2026-12-13 16周年"},
                             AgeCase{"firstBirthday", 1, 2025, 12, 20, 1, "某 2026-12-20 1岁"},
                             AgeCase{"belowOne", 1, 2026, 12, 20, 1, "某 2026-12-20"},
                             AgeCase{"lunarBelowOne", 1, 2026, 12, 1, 0, "某 2027-1-8"},
                             AgeCase{"festival", 3, 1990, 1, 5, 1, "某 2027-1-5"},
                             AgeCase{"otherKind", 5, 1990, 1, 5, 1, "某 2027-1-5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeFixture, CountUpRowsNeverShowAnAge)
{
    const clsInfoDate& r = add(10, QStringLiteral("在一起"), 2000, 1, 1, 1);
    EXPECT_EQ(EntryText(r, true), QStringLiteral("在一起"));
}

} // namespace
} // namespace memvela

namespace memvela {
namespace {

// A name is one line of plain text however it comes in: the editor, a table, an address book.
TEST(EntryNames, LoseControlCharactersOnEveryWayIn)
{
    using namespace std::string_view_literals;
    const struct {
        std::u16string_view in; // a view, so that a NUL is part of the text
        const char16_t* out;
    } cases[] = {
        {u"张三"sv, u"张三"},
        {u"a\0b"sv, u"ab"},
        {u"\u001b[31m红\u001b[0m"sv, u"[31m红[0m"},
        {u"a\u007fb\u0085c\u009bd"sv, u"abcd"},
        {u"a\tb"sv, u"a b"},
        {u"a\r\nb"sv, u"a  b"},
        {u"\u00a0不是控制符\u3000"sv, u"\u00a0不是控制符\u3000"},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf16(c.in.data(), qsizetype(c.in.size()));
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(CleanEntryName(in), QString::fromUtf16(c.out));
        ImportedEntry entry;
        entry.Tip = in;
        entry.year = 1990;
        entry.month = 1;
        entry.day = 1;
        const auto record = EntryRecord(entry);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->Tip, QString::fromUtf16(c.out));
    }
}

} // namespace
} // namespace memvela
