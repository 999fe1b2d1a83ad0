// Sweeps: the table-driven conversions against the plain walk on every day of the range and every
// lunar year x month x day the inverse can be asked, failures and thrown errors included.
#include "calendar/PlainLunar.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace memvela {
namespace {

// What a conversion did with one day: no record, an out-of-range error, or a record.
struct Outcome {
    enum Kind { None, Threw, Record } kind = None;
    std::shared_ptr<clsLunarDateType> record;
};

template <class F> Outcome Convert(F&& f)
{
    try {
        auto r = f();
        return r ? Outcome{Outcome::Record, r} : Outcome{};
    } catch (const std::out_of_range&) {
        return Outcome{Outcome::Threw, nullptr};
    }
}

TEST(LunarEquivalence, EveryDayMatchesThePlainWalk)
{
    const clsLunar& lunar = clsLunar::Shared();
    int records = 0;
    for (Date d = *MakeDate(1899, 12, 31); d <= *MakeDate(2101, 1, 1); d = AddDays(d, 1)) {
        const Outcome fast = Convert([&] { return lunar.GetTheLunarDate(d); });
        const Outcome slow = Convert([&] { return plain::GetTheLunarDate(lunar, d); });
        // Where the plain walk throws, the engine gives no record: its one way of failing.
        ASSERT_NE(fast.kind, Outcome::Threw) << FormatDate(d);
        ASSERT_EQ(fast.kind, slow.kind == Outcome::Threw ? Outcome::None : slow.kind) << FormatDate(d);
        if (fast.kind != Outcome::Record)
            continue;
        ++records;
        ASSERT_EQ(fast.record->ldate, slow.record->ldate) << FormatDate(d);
        ASSERT_EQ(fast.record->lyear, slow.record->lyear) << FormatDate(d);
        ASSERT_EQ(fast.record->lmonth, slow.record->lmonth) << FormatDate(d);
        ASSERT_EQ(fast.record->lday, slow.record->lday) << FormatDate(d);
        ASSERT_EQ(fast.record->isLeap, slow.record->isLeap) << FormatDate(d);
    }
    EXPECT_EQ(records, DayDiff(*MakeDate(2100, 12, 31), *MakeDate(1900, 1, 31)) + 1);
}

TEST(LunarEquivalence, EveryLunarTripleMatchesTheWindowSearch)
{
    const clsLunar& lunar = clsLunar::Shared();
    // The plain search converts the same days over and over; remember the plain walk's answers.
    const Date base = *MakeDate(1898, 12, 1);
    std::vector<std::optional<Outcome>> memo(365 * 205);
    const auto convert = [&](Date d) {
        std::optional<Outcome>& slot = memo.at(DayDiff(d, base));
        if (!slot)
            slot = Convert([&] { return plain::GetTheLunarDate(lunar, d); });
        if (slot->kind == Outcome::Threw)
            throw std::out_of_range("before lunar 1900");
        return slot->record;
    };
    int found = 0;
    for (int y = 1899; y <= 2101; ++y)
        for (int m = 0; m <= 13; ++m)
            for (int d = 0; d <= 31; ++d) {
                const Date fast = lunar.GetTheGLDate(int16_t(y), int16_t(m), int16_t(d));
                const Date slow = plain::GetTheGLDate(convert, int16_t(y), int16_t(m), int16_t(d));
                ASSERT_EQ(FormatDate(fast), FormatDate(slow)) << y << "-" << m << "-" << d;
                found += !IsFailureDate(fast);
            }
    // Sanity: most of the 201 x 12 x 29.5 real days are found.
    EXPECT_GT(found, 70000);
}

} // namespace
} // namespace memvela
