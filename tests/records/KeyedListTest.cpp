// KeyedList: order, unique keys, and look-up by key after removals.
#include "records/KeyedList.h"

#include <gtest/gtest.h>

namespace memvela {
namespace {

TEST(KeyedList, KeepsInsertionOrderAndRefusesATakenKey)
{
    KeyedList<int> list;
    auto a = std::make_shared<int>(1);
    EXPECT_TRUE(list.Add("b", a));
    EXPECT_TRUE(list.Add("a", std::make_shared<int>(2)));
    EXPECT_FALSE(list.Add("b", std::make_shared<int>(3)));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.KeyAt(0), "b");
    EXPECT_EQ(list.ItemAt(0), a);
    EXPECT_EQ(*list.Item("a"), 2);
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
    EXPECT_TRUE(list.Remove("0"));
    EXPECT_FALSE(list.Remove("0"));
    EXPECT_TRUE(list.RemoveItem(items[2].get()));
    EXPECT_FALSE(list.RemoveItem(items[2].get()));
    EXPECT_FALSE(list.Contains(items[2].get()));
    EXPECT_TRUE(list.Contains(items[3].get()));
    ASSERT_EQ(list.Count(), 3);
    for (const int i : {1, 3, 4})
        EXPECT_EQ(list.Item(QString::number(i)), items[size_t(i)]);
    EXPECT_EQ(list.KeyAt(2), "4");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Item("4"), nullptr);
    EXPECT_TRUE(list.Add("4", items[4]));
}

} // namespace
} // namespace memvela
