// The list and array templates: indices out of range, insertion, removal, and which items an
// owning list deletes, counted by an item type that tracks its instances.
#include <set>

#include <gtest/gtest.h>

#include "fTemplateArray.h"
#include "fTemplateList.h"

namespace {

// Counts live instances and deletions; a second deletion of one item is caught by ASan.
class Tracked {
public:
    Tracked() { live++; }
    // Runs for stack objects too, so a test that counts deletions must compare before its own
    // locals go out of scope.
    ~Tracked() {
        live--;
        deletions++;
    }
    static int live;
    static int deletions;
};
int Tracked::live = 0;
int Tracked::deletions = 0;

class fTemplateListTest : public testing::Test {
protected:
    // The counters are static and survive from one test to the next, so they are cleared before
    // each.
    void SetUp() override {
        Tracked::live = 0;
        Tracked::deletions = 0;
    }
};

TEST_F(fTemplateListTest, IndicesOutOfRangeGiveNullOrFalse) {
    // The list must not own its items here, because they are locals that it would otherwise
    // delete.
    fTemplateList<Tracked> list(false);
    EXPECT_EQ(list.getItem(0), nullptr);
    // The suffix selects the form taking an index. The function also takes a pointer, and a plain
    // 0 could stand for either.
    EXPECT_EQ(list.removeItem(0ul), nullptr);
    Tracked a, b, c, d;
    EXPECT_TRUE(list.addItem(&a));
    EXPECT_TRUE(list.addItem(&b));
    // An index equal to the length appends, anything beyond it is refused and leaves the list as
    // it was.
    EXPECT_FALSE(list.addItem(&c, 3ul)) << "past the end of two items";
    EXPECT_EQ(list.getLength(), 2ul);
    EXPECT_TRUE(list.addItem(&c, 2ul)) << "at the end";
    // Inserting at the front moves the others up by one, giving d, a, b, c.
    EXPECT_TRUE(list.addItem(&d, 0ul));
    EXPECT_EQ(list.getLength(), 4ul);
    const Tracked* order[] = {&d, &a, &b, &c};
    for (unsigned long index = 0; index < 4; index++)
        EXPECT_EQ(list.getItem(index), order[index]) << index;
    EXPECT_EQ(list.getItem(4), nullptr);
    // Converted to unsigned, -1 becomes the largest index there is, so it is simply out of range.
    EXPECT_EQ(list.getItem(static_cast<unsigned long>(-1)), nullptr);
    EXPECT_EQ(list.removeItem(4ul), nullptr);
    // Removal by index returns the item and closes the gap, leaving d, b, c. That puts c at index
    // 2 and makes a second removal of a fail.
    EXPECT_EQ(list.removeItem(1ul), &a);
    EXPECT_EQ(list.indexOf(&a), -1);
    EXPECT_FALSE(list.removeItem(&a));
    EXPECT_EQ(list.indexOf(&c), 2);
}

TEST_F(fTemplateListTest, TheSamePointerCanBeHeldTwice) {
    fTemplateList<Tracked> list(false);
    Tracked a, b;
    list.addItem(&a);
    list.addItem(&b);
    list.addItem(&a);
    EXPECT_EQ(list.getLength(), 3ul);
    EXPECT_EQ(list.indexOf(&a), 0);
    // Only the first match goes: a, b, a becomes b, a, and the search now finds the other entry at
    // 1.
    EXPECT_TRUE(list.removeItem(&a));
    EXPECT_EQ(list.getItem(0), &b);
    EXPECT_EQ(list.getItem(1), &a);
    EXPECT_EQ(list.indexOf(&a), 1);
}

TEST_F(fTemplateListTest, AnOwningListDeletesEachItemItStillHoldsOnce) {
    struct Case {
        const char* label;
        bool empty; // makeEmpty instead of destruction
    };
    for (const Case& testCase : {Case{"destroyed", false}, Case{"emptied", true}}) {
        Tracked::live = 0;
        Tracked::deletions = 0;
        // Both removed items are created outside the inner block, because they must outlive the
        // list and be deleted by the test.
        auto* removedByPointer = new Tracked;
        auto* removedByIndex = new Tracked;
        {
            fTemplateList<Tracked> list(true);
            // Added twice but to be deleted once, so the list has to notice repeated pointers when
            // it deletes.
            auto* twice = new Tracked;
            list.addItem(new Tracked);
            list.addItem(twice);
            list.addItem(removedByPointer);
            list.addItem(twice);
            list.addItem(removedByIndex);
            list.AddItem(nullptr); // past the platform list's own door
            list.addItem(new Tracked);
            // An owning list refuses null in both forms, while the non-owning list further down
            // accepts it.
            EXPECT_FALSE(list.addItem(nullptr));
            EXPECT_FALSE(list.addItem(nullptr, 0ul));
            EXPECT_TRUE(list.removeItem(removedByPointer));
            // After the first removal the list reads first item, twice, twice, removedByIndex,
            // null, last item, so index 3 is the one meant.
            EXPECT_EQ(list.removeItem(3ul), removedByIndex);
            if (testCase.empty) {
                list.makeEmpty();
                EXPECT_EQ(list.getLength(), 0ul);
                // The deletions have already happened here. The destructor at the end of the block
                // then finds an empty list and must not add to them.
                EXPECT_EQ(Tracked::live, 2) << testCase.label;
            }
        }
        EXPECT_EQ(Tracked::live, 2) << testCase.label << ": only the removed items are left";
        // Of the five items made, two were removed. The list still held the first, the last and
        // the doubled one, which makes three deletions.
        EXPECT_EQ(Tracked::deletions, 3) << testCase.label;
        delete removedByPointer;
        delete removedByIndex;
    }
}

TEST_F(fTemplateListTest, ANonOwningListDeletesNothing) {
    Tracked a, b;
    {
        fTemplateList<Tracked> list(false);
        list.addItem(&a);
        // Null is an ordinary entry here and takes up a place: it sits at index 1 and pushes b to
        // 2.
        EXPECT_TRUE(list.addItem(nullptr));
        list.addItem(&b);
        EXPECT_EQ(list.getItem(1), nullptr);
        EXPECT_EQ(list.getItem(2), &b);
        list.makeEmpty();
        EXPECT_EQ(list.getLength(), 0ul);
        // Leaves an item in the list when it is destroyed, so the destructor is tested as well as
        // makeEmpty.
        list.addItem(&a);
    }
    // Checked while a and b are still alive, since their own destructors count as deletions too.
    EXPECT_EQ(Tracked::deletions, 0);
}

TEST(fTemplateArrayTest, ElementsAreDefaultConstructedAndKept) {
    fTemplateArray<int> numbers(3);
    EXPECT_EQ(numbers.getSize(), 3ul);
    // The elements must read 0 although nothing was assigned, so the array may not leave an int
    // uninitialised.
    for (unsigned long index = 0; index < numbers.getSize(); index++)
        EXPECT_EQ(numbers[index], 0);
    numbers[2] = 7;
    EXPECT_EQ(numbers[2], 7);

    fTemplateArray<std::set<int>> sets(2);
    // Changes one set and looks at both, to show that each element is an object of its own.
    sets[1].insert(4);
    EXPECT_TRUE(sets[0].empty());
    EXPECT_EQ(sets[1].size(), 1u);

    // A size of zero is allowed and gives an array without elements.
    fTemplateArray<int> none(0);
    EXPECT_EQ(none.getSize(), 0ul);
}

} // namespace
