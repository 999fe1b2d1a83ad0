// The once-a-day decision: reminders on or off, LastReminded today, earlier, later, unreadable.
#include "reminder/ReminderSchedule.h"
#include "mock/MockClock.h"
#include "prefs/Preferences.h"
#include "records/Records.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace memvela {
namespace {

Date D(int y, int m, int d)
{
    return *MakeDate(y, m, d);
}

// Members are built in declaration order, each from the ones before it: the settings file lives in
// dir, Preferences reads it, and the schedule works from records and prefs.
class ReminderScheduleTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QSettings store{dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
    Preferences prefs{store};
    MockClock clock{D(2026, 12, 13)};
    Records records{QStringLiteral("unused"), clock};
    ReminderSchedule schedule{records, prefs};

    void SetUp() override
    {
        // One birthday due tomorrow, so a pending reminder has a body.
        ASSERT_TRUE(records.ParseRecordLine(QStringLiteral("1,奶奶生日,1950,12,14,1,1950-12-14,2026-12-14")));
        records.RefreshAll();
    }
    // Writes under the 设置 group, where the schedule's preferences find Remind, RemindDays and
    // LastReminded.
    void setStored(const char* key, const QString& value)
    {
        store.setValue(QStringLiteral("设置/") + QLatin1String(key), value);
    }
};

TEST_F(ReminderScheduleTest, OncePerDay)
{
    const Date today = clock.Today();
    // Pending takes the day to ask about, so other days can be checked without moving the clock.
    EXPECT_TRUE(schedule.Pending(today));
    EXPECT_EQ(schedule.Body(today), QStringLiteral("【明天】 奶奶生日"));

    schedule.MarkShown(today);
    // Read back through a second QSettings on the same file, so MarkShown must have stored the day
    // as the text 2026-12-13.
    EXPECT_EQ(QSettings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("设置/LastReminded"))
                  .toString(),
              QStringLiteral("2026-12-13"));
    EXPECT_FALSE(schedule.Pending(today));
    EXPECT_EQ(schedule.Body(today), QString());
    EXPECT_TRUE(schedule.Pending(AddDays(today, 1)));
    // The clock set back a day: that day had its reminder taken by no one.
    EXPECT_TRUE(schedule.Pending(AddDays(today, -1)));
}

// Only a LastReminded equal to today's date holds the reminder back; a date that cannot be read,
// or an empty one, counts as never shown, and Remind is off only for 0.
TEST_F(ReminderScheduleTest, StoredValues)
{
    const Date today = clock.Today();
    const struct {
        const char* key;
        const char* value;
        bool pending;
    } cases[] = {
        {"LastReminded", "2026-12-13", false},
        {"LastReminded", "2026-12-12", true},
        {"LastReminded", "2026-13-13", true},
        {"LastReminded", "今天", true},
        {"LastReminded", "", true},
        {"Remind", "0", false},
        {"Remind", "1", true},
        {"Remind", "on", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        store.clear();
        setStored(c.key, QString::fromUtf8(c.value));
        EXPECT_EQ(schedule.Pending(today), c.pending);
    }

    // The days ahead come from the store, a bad value as 3.
    store.clear();
    ASSERT_TRUE(records.ParseRecordLine(QStringLiteral("3,元旦,2000,1,1,1,2000-1-1,2027-1-1")));
    records.RefreshAll();
    setStored("RemindDays", QStringLiteral("19"));
    // Nineteen days reach 元旦 on 2027-01-01 as well as tomorrow's birthday.
    EXPECT_EQ(schedule.Due(today).size(), 2u);
    setStored("RemindDays", QStringLiteral("99"));
    EXPECT_EQ(schedule.Due(today).size(), 1u);
    setStored("RemindDays", QStringLiteral("0"));
    // Zero days leaves out even tomorrow's birthday, and the body is empty as well.
    EXPECT_TRUE(schedule.Due(today).empty());
    EXPECT_EQ(schedule.Body(today), QString());
}

} // namespace
} // namespace memvela
