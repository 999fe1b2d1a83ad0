// The occurrence engine: next dates, day counts, the trust window, and the order of the collections.
#include "mock/MockClock.h"
#include "records/Records.h"
#include "records/RecordsTestFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace memvela {
namespace {

// One table row: the clock's day, the entry's DateType, isGL, month, day, GLDate and stored
// NextGLDate, plus what UpdateOccurrence must leave in NextGLDate, DayCount and the dirty flag.
struct OccurrenceCase {
    const char* name;
    Date today;
    int32_t type;
    int16_t isGL, month, day;
    Date glDate, storedNext;
    Date expectedNext;
    int expectedCount;
    bool expectDirty;
};

class Occurrence : public testing::TestWithParam<OccurrenceCase> {};

// Each row runs once on a fresh Records with tYear fixed at 2000; dates are compared through
// FormatDate so a mismatch prints readable text.
TEST_P(Occurrence, FindsTheNextDateAndCountsTheDays)
{
    const OccurrenceCase& c = GetParam();
    MockClock clock(c.today);
    Records records("unused", clock);
    clsInfoDate r;
    r.DateType = c.type;
    r.isGL = c.isGL;
    r.tYear = 2000;
    r.tMonth = c.month;
    r.tDay = c.day;
    r.GLDate = c.glDate;
    r.NextGLDate = c.storedNext;
    records.UpdateOccurrence(r);
    EXPECT_EQ(FormatDate(r.NextGLDate), FormatDate(c.expectedNext));
    EXPECT_EQ(r.DayCount, c.expectedCount);
    // The expected dirty flag is true only in rows whose NextGLDate ends up different from the
    // stored one.
    EXPECT_EQ(records.DataDirty(), c.expectDirty);
}

// kStale sits far behind every row's today, so a stored next date of kStale is never within the
// trust window. kAny fills GLDate where the row's result does not depend on it.
const Date kStale = D(1970, 1, 1);
const Date kAny = D(2000, 1, 1);

// Worked rows: mayDayPassed goes from 2024-5-2 to 2025-5-1, which is 365 - 1 = 364 days.
// leapDayAcross2100 spans eight years with only 2104 leap: 8 × 365 + 1 - 1 = 2920.
// noSuchDayKeepsOldDate keeps 2024-2-1, which is 29 days behind 2024-3-1 because February 2024 has
// 29 days.
INSTANTIATE_TEST_SUITE_P(
    Cases, Occurrence,
    testing::Values(
        // Count-ups: the date itself is day 1; NextGLDate is left alone.
        OccurrenceCase{"countUpOnItsDay", D(2020, 1, 1), 10, 1, 1, 1, D(2020, 1, 1), kStale, kStale, 1,
                       false},
        OccurrenceCase{"countUpDayBefore", D(2019, 12, 31), 10, 1, 1, 1, D(2020, 1, 1), kStale, kStale, 0,
                       false},
        OccurrenceCase{"countUpAhead", D(2019, 12, 30), 10, 1, 1, 1, D(2020, 1, 1), kStale, kStale, -1,
                       false},
        // Gregorian.
        OccurrenceCase{"mayDayToday", D(2024, 5, 1), 3, 1, 5, 1, kAny, kStale, D(2024, 5, 1), 0, true},
        OccurrenceCase{"mayDayPassed", D(2024, 5, 2), 3, 1, 5, 1, kAny, D(2024, 5, 1), D(2025, 5, 1), 364,
                       true},
        OccurrenceCase{"leapDayAcross2100", D(2096, 3, 1), 1, 1, 2, 29, kAny, kStale, D(2104, 2, 29), 2920,
                       true},
        OccurrenceCase{"noSuchDayKeepsOldDate", D(2024, 3, 1), 1, 1, 2, 30, kAny, D(2024, 2, 1),
                       D(2024, 2, 1), -29, false},
        // The trust window: 0..350 days ahead is kept as it stands, 351 is recomputed; finding the same
        // date again is no change to save.
        OccurrenceCase{"trusted200", D(2024, 3, 1), 1, 1, 5, 1, kAny, D(2024, 9, 17), D(2024, 9, 17), 200,
                       false},
        OccurrenceCase{"recomputed351", D(2024, 3, 1), 1, 1, 2, 15, kAny, D(2025, 2, 15), D(2025, 2, 15), 351,
                       false},
        // Lunar: any isGL other than 1.
        OccurrenceCase{"springFestivalBeforeIt", D(2024, 1, 10), 3, 0, 1, 1, kAny, kStale, D(2024, 2, 10), 31,
                       true},
        OccurrenceCase{"twelfthMonthInJanuary", D(2024, 1, 10), 1, 0, 12, 20, kAny, kStale, D(2024, 1, 30),
                       20, true},
        OccurrenceCase{"isGLTwoIsLunar", D(2024, 3, 1), 3, 2, 8, 15, kAny, kStale, D(2024, 9, 17), 200, true},
        // Lunar years 2024 to 2028 have no 腊月三十: the next one is in lunar 2029.
        OccurrenceCase{"day30MissingForYears", D(2024, 12, 1), 3, 0, 12, 30, kAny, D(2024, 2, 9),
                       D(2030, 2, 2), 1889, true},
        OccurrenceCase{"lunarMonthThatNeverIs", D(2024, 3, 1), 3, 0, 13, 1, kAny, D(2024, 2, 1),
                       D(2024, 2, 1), -29, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sorting an empty collection must leave it empty. Then counts 5, 3, 5, -2, 3, 5, 0, tagged by
// position in tYear, sort ascending and stable to positions 3, 6, 1, 4, 0, 2, 5. Three rounds show
// a repeat sort changes nothing and keys stay "1" to "7".
TEST(OccurrenceOrder, SortIsStableAndReKeys)
{
    MockClock clock(D(2024, 3, 1));
    Records records("unused", clock);
    KeyedList<clsInfoDate> c;
    records.SortByDayCount(c);
    EXPECT_EQ(c.Count(), 0);

    const int counts[] = {5, 3, 5, -2, 3, 5, 0};
    for (int i = 0; i < 7; ++i) {
        auto r = std::make_shared<clsInfoDate>();
        r->DayCount = counts[i];
        r->tYear = int16_t(i); // original position
        c.Add(records.NewTemporaryKey(c), r);
    }
    for (int round = 0; round < 3; ++round) {
        records.SortByDayCount(c);
        const int expectedOrder[] = {3, 6, 1, 4, 0, 2, 5};
        ASSERT_EQ(c.Count(), 7);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(c.KeyAt(i), QString::number(i + 1));
            EXPECT_EQ(c.ItemAt(i)->tYear, expectedOrder[i]);
            EXPECT_EQ(c.Item(QString::number(i + 1)), c.ItemAt(i));
        }
    }
}

// The two count-ups (type 10) load as "old" then "new"; the festival is a Gregorian 14 February
// countdown whose stored next date is 1899-12-30.
TEST(OccurrenceOrder, RefreshAllUpdatesBothCollectionsAndNotesToday)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MockClock clock(D(2024, 3, 1));
    Records records(dir.filePath(Records::DataFileName()), clock);
    for (const char* line : {"10,old,0,0,0,0,2013-2-26,1899-12-30", "10,new,0,0,0,0,2024-2-1,1899-12-30",
                             "3,festival,0,2,14,1,1899-12-30,1899-12-30"})
        ASSERT_TRUE(records.ParseRecordLine(QString::fromUtf8(line)));
    ASSERT_EQ(records.CountUpItems().Item("1")->Tip, "old");
    const std::shared_ptr<clsInfoDate> festival = records.CountdownItems().ItemAt(0);

    // From 2024-2-1 to 2024-3-1 is 29 days, counted 30 since the date itself is day 1. A lower
    // count sorts first, so "new" becomes key "1" ahead of "old". The festival moves to 2025-2-14,
    // which makes the data dirty.
    records.RefreshAll();
    EXPECT_EQ(records.LastRefreshDate, D(2024, 3, 1));
    EXPECT_TRUE(records.DataDirty());
    EXPECT_EQ(festival->NextGLDate, D(2025, 2, 14));
    EXPECT_EQ(records.CountdownItems().KeyAt(0), "1");
    EXPECT_EQ(records.CountUpItems().Item("1")->Tip, "new");
    EXPECT_EQ(records.CountUpItems().Item("1")->DayCount, 30);
    EXPECT_EQ(records.CountUpItems().Item("2")->Tip, "old");

    // The next day: the count-ups move on, the trusted next date stays.
    ASSERT_TRUE(records.SaveIfDirty());
    // After saving, the next day adds one to each count-up. The festival's 2025-2-14 is now 349
    // days ahead, inside the 0..350 window, so it stands and nothing needs saving.
    clock.Set(D(2024, 3, 2));
    records.RefreshAll();
    EXPECT_FALSE(records.DataDirty());
    EXPECT_EQ(records.LastRefreshDate, D(2024, 3, 2));
    EXPECT_EQ(records.CountUpItems().Item("1")->DayCount, 31);
    EXPECT_EQ(festival->DayCount, 349);
}

// A clock that passes midnight between any two readings.
class MidnightClock : public Clock {
public:
    // Today post-increments the mutable m_next, so each call returns one day later than the last,
    // even through the const method.
    explicit MidnightClock(Date d) : m_next(d) {}
    Date Today() const override { return m_next++; }
    mutable Date m_next;
};

// Each entry is a Gregorian 20 December countdown seen on 2026-12-13, so 7 days. If RefreshAll
// read the clock once per record, the counts would run 7, 6, 5 and LastRefreshDate would not be
// the first day.
TEST(OccurrenceRefresh, CountsEveryRecordFromOneDay)
{
    MidnightClock clock(D(2026, 12, 13));
    Records records("unused", clock);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(records.ParseRecordLine(QStringLiteral("1,x,2000,12,20,1,2000-12-20,1899-12-30")));
    records.RefreshAll();
    EXPECT_EQ(records.LastRefreshDate, D(2026, 12, 13));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(records.CountdownItems().ItemAt(i)->DayCount, 7) << i;
}

} // namespace
} // namespace memvela
