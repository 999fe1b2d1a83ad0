// KeyedList: order, unique keys, and look-up by key after removals.
#include "records/KeyedList.h"

#include <gtest/gtest.h>

namespace memvela {
namespace {

// Add returns false for a key already present and keeps the first item under it; KeyAt and ItemAt
// give entries in the order they were added ("b" before "a"), not sorted by key.
TEST(KeyedList, KeepsInsertionOrderAndRefusesATakenKey)
{
    KeyedList<int> list;
    auto a = std::make_shared<int>(1);
    EXPECT_TRUE(list.Add("b", a));
    EXPECT_TRUE(list.Add("a", std::make_shared<int>(2)));
    // The refused duplicate leaves Count at 2 and position 0 still holding the very shared_ptr a,
    // compared by pointer below.
    EXPECT_FALSE(list.Add("b", std::make_shared<int>(3)));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.KeyAt(0), "b");
    EXPECT_EQ(list.ItemAt(0), a);
    EXPECT_EQ(*list.Item("a"), 2);
    // A key that is absent yields nullptr rather than failing.
    EXPECT_EQ(list.Item("missing"), nullptr);
}

TEST(KeyedList, LookUpStaysRightAfterRemovals)
{
    KeyedList<int> list;
    std::vector<std::shared_ptr<int>> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(std::make_shared<int>(i));
        list.Add(QString::number(i), items.back());
    }
    // Keys "0" to "4" hold items 0 to 4; one entry goes by key and one by item pointer, and each
    // second attempt finds nothing and returns false.
    EXPECT_TRUE(list.Remove("0"));
    EXPECT_FALSE(list.Remove("0"));
    EXPECT_TRUE(list.RemoveItem(items[2].get()));
    EXPECT_FALSE(list.RemoveItem(items[2].get()));
    EXPECT_FALSE(list.Contains(items[2].get()));
    EXPECT_TRUE(list.Contains(items[3].get()));
    ASSERT_EQ(list.Count(), 3);
    // Survivors "1", "3" and "4" keep their relative order, so position 2 now holds "4", and each
    // key still maps to its own item.
    for (const int i : {1, 3, 4})
        EXPECT_EQ(list.Item(QString::number(i)), items[size_t(i)]);
    EXPECT_EQ(list.KeyAt(2), "4");
    // After Clear the key "4" is free again, so the final Add succeeds.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Item("4"), nullptr);
    EXPECT_TRUE(list.Add("4", items[4]));
}

TEST(KeyedList, NumberKeysFollowTheOrderAndStayRightAfterRemovals)
{
    KeyedList<int> list;
    EXPECT_TRUE(list.Add("2", std::make_shared<int>(20))); // a text key that reads as a number
    // With "2" already taken by Add, the first Append gets 1 and the second skips 2 and gets 3,
    // which Add then refuses.
    EXPECT_EQ(list.Append(std::make_shared<int>(10)), 1);
    EXPECT_EQ(list.Append(std::make_shared<int>(30)), 3); // "2" is taken
    EXPECT_TRUE(list.Add("t1", std::make_shared<int>(5)));
    EXPECT_FALSE(list.Add("3", std::make_shared<int>(0)));
    EXPECT_EQ((QStringList{list.KeyAt(0), list.KeyAt(1), list.KeyAt(2), list.KeyAt(3)}),
              (QStringList{"2", "1", "3", "t1"}));

    // Ordered: stable, keys "1".."n" in the new order, the old text keys gone.
    list.Append(std::make_shared<int>(20));
    // Before sorting: 20("2"), 10("1"), 30("3"), 5("t1"), 20("4"); v/10 gives 2, 1, 3, 0, 2. A
    // stable sort yields 5, 10, 20 (old "2"), 20 (old "4"), 30, renumbered "1" to "5", so "t1"
    // disappears.
    list.SortAndRenumber([](int v) { return v / 10; });
    QStringList keys;
    std::vector<int> values;
    for (int i = 0; i < list.Count(); ++i) {
        keys << list.KeyAt(i);
        values.push_back(*list.Item(list.KeyAt(i)));
    }
    EXPECT_EQ(keys, (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(values, (std::vector<int>{5, 10, 20, 20, 30}));
    EXPECT_EQ(list.Item("t1"), nullptr);
    // Only plain decimal text finds a numeric key: a leading zero, a sign, a trailing space, empty
    // text and an out-of-range number all miss.
    for (const char* notANumberKey : {"01", "+1", "-1", "1 ", "", "99999999999"})
        EXPECT_EQ(list.Item(notANumberKey), nullptr) << notANumberKey;

    // Removal does not renumber: "3" still holds 20, "5" still 30, and "3" moves up to position 1.
    EXPECT_TRUE(list.Remove("2"));
    EXPECT_FALSE(list.ContainsKey("2"));
    EXPECT_EQ(*list.Item("3"), 20);
    EXPECT_EQ(*list.Item("5"), 30);
    EXPECT_EQ(list.KeyAt(1), "3");
    EXPECT_TRUE(list.Add("2", std::make_shared<int>(7))); // free again
    // With "1" to "5" all taken again, Append returns 6.
    EXPECT_EQ(list.Append(std::make_shared<int>(40)), 6);
    EXPECT_EQ(*list.Item("6"), 40);
    EXPECT_EQ(*list.Item("2"), 7);
}

TEST(KeyedList, OrdersStablyOverNarrowAndWideKeyRanges)
{
    // Narrow keys take the counting path, keys far apart the comparison path; both keep ties in order.
    for (const int spread : {1, 100000000}) {
        KeyedList<std::pair<int, int>> list;
        for (int i = 0; i < 200; ++i)
            list.Append(std::make_shared<std::pair<int, int>>((i * 37) % 7 * spread - 3 * spread, i));
        list.SortAndRenumber([](const std::pair<int, int>& p) { return p.first; });
        for (int i = 1; i < list.Count(); ++i) {
            const auto& a = *list.ItemAt(i - 1);
            const auto& b = *list.ItemAt(i);
            EXPECT_TRUE(a.first < b.first || (a.first == b.first && a.second < b.second))
                << spread << " " << i;
        }
        EXPECT_EQ(list.KeyAt(199), "200");
    }
}

} // namespace
} // namespace memvela
