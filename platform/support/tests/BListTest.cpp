// Tests of the pointer list: positions, removal and out-of-range answers.
#include "BList.h"

#include <gtest/gtest.h>

namespace {

// Exercises the list with addresses from a small static array, whose integers are never read: only
// pointer identity matters. Each test builds its own list, so the tests do not depend on order.
int items[6];
void* item(int index) {
    return &items[index];
}

TEST(BListTest, AddsAtEndAndAtIndex) {
    BList list;
    EXPECT_TRUE(list.AddItem(item(0)));
    EXPECT_TRUE(list.AddItem(item(2)));
    EXPECT_TRUE(list.AddItem(item(1), 1));
    EXPECT_TRUE(list.AddItem(item(3), 3)); // index == count appends
    // Four items are held, so 4 would be the last valid index. The count checked below shows that
    // refused calls add nothing.
    EXPECT_FALSE(list.AddItem(item(4), 5));
    EXPECT_FALSE(list.AddItem(item(4), -1));

    ASSERT_EQ(list.CountItems(), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(list.ItemAt(i), item(i));
    EXPECT_EQ(list.FirstItem(), item(0));
    EXPECT_EQ(list.LastItem(), item(3));
}

TEST(BListTest, OutOfRangeGivesNull) {
    BList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.FirstItem(), nullptr);
    // Covers the index of -1 that LastItem computes for an empty list.
    EXPECT_EQ(list.LastItem(), nullptr);
    EXPECT_EQ(list.RemoveItem(int32(0)), nullptr);
    list.AddItem(item(0));
    for (int32 index : {-1, 1, 1000})
        EXPECT_EQ(list.ItemAt(index), nullptr) << index;
}

TEST(BListTest, RemovesByIndexAndByItem) {
    BList list(2);
    for (int i = 0; i < 5; i++)
        list.AddItem(item(i));
    list.AddItem(item(1)); // a second occurrence

    EXPECT_EQ(list.RemoveItem(int32(0)), item(0));
    EXPECT_TRUE(list.RemoveItem(item(1))); // only the first occurrence goes
    // The list is now 2, 3, 4, 1, so the second occurrence has moved up to index 3.
    EXPECT_EQ(list.IndexOf(item(1)), 3);
    EXPECT_FALSE(list.RemoveItem(item(5)));
    EXPECT_EQ(list.CountItems(), 4);
    EXPECT_EQ(list.IndexOf(item(2)), 0);
    EXPECT_EQ(list.IndexOf(item(5)), -1);
    EXPECT_TRUE(list.HasItem(item(4)));
    EXPECT_FALSE(list.HasItem(item(0)));

    list.MakeEmpty();
    EXPECT_EQ(list.CountItems(), 0);
    EXPECT_EQ(list.ItemAt(0), nullptr);
}

TEST(BListTest, KeepsNullItemsAndCopies) {
    BList list;
    list.AddItem(nullptr);
    list.AddItem(item(0));
    EXPECT_EQ(list.CountItems(), 2);
    EXPECT_EQ(list.IndexOf(nullptr), 0);

    BList copy(list);
    // Emptying the source shows that the copy has its own storage for the pointers.
    list.MakeEmpty();
    EXPECT_EQ(copy.CountItems(), 2);
    EXPECT_EQ(copy.ItemAt(1), item(0));
}

TEST(BListTest, GrowsPastManyBlocks) {
    // A block of 3 makes the appends outgrow the capacity repeatedly.
    BList list(3);
    for (int i = 0; i < 10000; i++)
        list.AddItem(item(i % 6));
    EXPECT_EQ(list.CountItems(), 10000);
    // 9999 % 6 is 3, so the last slot holds item(3).
    EXPECT_EQ(list.ItemAt(9999), item(9999 % 6));
}

} // namespace
