// The list data model: the column count, rows added, inserted and removed (never deleted by a
// removal, owned once added), column infos and their display positions, the highlight flag and
// what the factory makes of the three library classes.
#include <memory>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "ScriptCall.h"
#include "TestApplication.h"
#include "fBaseColumnInfo.h"
#include "fBaseContainer.h"
#include "fBaseRow.h"
#include "fFactory.h"
#include "fString.h"

namespace {

using gui_testing::callMethod;

// A row that says when it is deleted.
class TracedRow : public fBaseContainer::fBaseRow {
public:
    // The flag is borrowed and has to outlive the row. The null is the row's parent: it stands at
    // the top level.
    explicit TracedRow(bool* deleted) : fBaseRow(nullptr), deleted(deleted) {}
    ~TracedRow() override { *deleted = true; }

private:
    bool* deleted;
};

class fDataContainerTest : public gui_testing::ApplicationTest {
protected:
    fDataContainerTest() : ApplicationTest(SystemFonts::TestFace) {}
};

// A script call answers whether it was understood, not whether the count changed: 0, -2 and the
// second setting, 5, all return true without effect.
TEST_F(fDataContainerTest, TheColumnCountIsSetOnce) {
    fBaseContainer container;
    EXPECT_TRUE(callMethod(container, "Columns", {"0"}));
    EXPECT_TRUE(callMethod(container, "Columns", {"-2"}));
    EXPECT_EQ(container.getColumnCount(), 0);
    EXPECT_TRUE(callMethod(container, "Columns", {"3"}));
    EXPECT_EQ(container.getColumnCount(), 3);
    EXPECT_TRUE(callMethod(container, "Columns", {"5"}));
    // Called directly, the setter does report the refusal. The count stays at 3 from the first
    // valid setting.
    EXPECT_FALSE(container.setColumnCount(4));
    EXPECT_EQ(container.getColumnCount(), 3);
    // The argument is not a number, so the call itself fails.
    EXPECT_FALSE(callMethod(container, "Columns", {"x"}));
}

// An index of -1 appends, any other valid one inserts before the row at that place. After the
// three calls the order is front, first, second.
TEST_F(fDataContainerTest, RowsAreAppendedOrInsertedAndOwnedOnceIn) {
    fBaseContainer container;
    EXPECT_FALSE(container.addRow(nullptr, -1, true));
    auto* first = new fBaseContainer::fBaseRow(nullptr);
    auto* second = new fBaseContainer::fBaseRow(nullptr);
    auto* front = new fBaseContainer::fBaseRow(nullptr);
    EXPECT_TRUE(container.addRow(first, -1, true));
    EXPECT_TRUE(container.addRow(second, -1, true));
    EXPECT_TRUE(container.addRow(front, 0, true));
    EXPECT_EQ(first->getContainer(), &container);
    EXPECT_EQ(container.getRowCount(), 3);
    EXPECT_EQ(container.getRow(0), front);
    EXPECT_EQ(container.getRow(2), second);
    EXPECT_EQ(container.getRow(3), nullptr);
    EXPECT_EQ(container.getRow(-1), nullptr);

    // Past the end: refused, the row still the caller's and not the container's.
    fBaseContainer::fBaseRow refused(nullptr);
    EXPECT_FALSE(container.addRow(&refused, 4, true));
    EXPECT_EQ(refused.getContainer(), nullptr);
    EXPECT_EQ(container.getRowCount(), 3);
}

// Takes one row out by pointer and again by index, and watches its flag. A removed row belongs to
// the caller once more.
TEST_F(fDataContainerTest, RemovingARowNeverDeletesIt) {
    bool deleted = false;
    auto container = std::make_unique<fBaseContainer>();
    auto* row = new TracedRow(&deleted);
    ASSERT_TRUE(container->addRow(row, -1, true));
    ASSERT_TRUE(container->addRow(new fBaseContainer::fBaseRow(nullptr), -1, true));
    EXPECT_TRUE(container->removeRow(row, true));
    EXPECT_FALSE(deleted);
    // Removal does not clear the row's link to its container, so getContainer() cannot be used to
    // tell whether a row is still in the list.
    EXPECT_EQ(row->getContainer(), container.get());
    // The row is no longer in the list, so a second removal finds nothing and returns false.
    EXPECT_FALSE(container->removeRow(row, true));
    // The cast picks the overload that takes a row and matches its parameter type exactly.
    EXPECT_FALSE(container->removeRow(static_cast<fDataContainer::fRow*>(nullptr), true));
    // A removed row may be added again, although it still names this container.
    ASSERT_TRUE(container->addRow(row, 0, false));
    // The L matters: a plain 0 converts equally well to a long and to a null row pointer, and the
    // call would be ambiguous. This overload returns the row itself, or null for an index out of
    // range.
    EXPECT_EQ(container->removeRow(0L, false), row);
    EXPECT_EQ(container->removeRow(5L, false), nullptr);
    EXPECT_EQ(container->removeRow(-1L, false), nullptr);
    EXPECT_EQ(container->getRowCount(), 1);
    EXPECT_FALSE(deleted);
    // Possible just because the row is out of the container; otherwise the container's destructor
    // would delete it a second time.
    delete row;

    // Destroying the container deletes the rows still in it.
    deleted = false;
    // The second traced row stays in, so its flag can be set by nothing but the container's
    // destruction.
    container->addRow(new TracedRow(&deleted), -1, false);
    container.reset();
    EXPECT_TRUE(deleted);
}

// Compares with the starting value instead of assuming it is 0. Rows added at the end leave the
// count alone, whatever the last argument; the later steps raise it by one each.
TEST_F(fDataContainerTest, OnlyChangesOtherThanAppendsAreCounted) {
    fBaseContainer container;
    unsigned long before = container.getChangeCount();
    container.addRow(new fBaseContainer::fBaseRow(nullptr), -1, false);
    container.addRow(new fBaseContainer::fBaseRow(nullptr), -1, true);
    EXPECT_EQ(container.getChangeCount(), before);
    // Index 1 lies between the two rows, so the second one moves and the change counts.
    container.addRow(new fBaseContainer::fBaseRow(nullptr), 1, false);
    EXPECT_EQ(container.getChangeCount(), before + 1);
    // The removed row is handed back to the caller, who has to delete it.
    delete container.removeRow(0L, false);
    EXPECT_EQ(container.getChangeCount(), before + 2);
    // For column infos even an addition at the end, index -1, is counted, unlike for rows.
    container.addColumnInfo(new fBaseContainer::fBaseColumnInfo("A"), -1);
    EXPECT_EQ(container.getChangeCount(), before + 3);
}

// The display positions must follow an insertion, so one info is put between two that are already
// there.
TEST_F(fDataContainerTest, ColumnInfosTakeTheirIndexAsDisplayPosition) {
    fBaseContainer container;
    container.setColumnCount(3);
    auto* name = new fBaseContainer::fBaseColumnInfo("Name");
    auto* size = new fBaseContainer::fBaseColumnInfo("Size");
    auto* date = new fBaseContainer::fBaseColumnInfo(nullptr);
    EXPECT_TRUE(container.addColumnInfo(name, -1));
    EXPECT_TRUE(container.addColumnInfo(size, -1));
    // With two infos in place 5 is past the end. The refusal leaves the info with the caller,
    // which is why the next line can add the same one.
    EXPECT_FALSE(container.addColumnInfo(date, 5));
    // Inserting at 1 moves "Size" from 1 to 2, and its display position moves with it.
    EXPECT_TRUE(container.addColumnInfo(date, 1));
    EXPECT_FALSE(container.addColumnInfo(nullptr, -1));
    EXPECT_EQ(container.getColumnInfo(1), date);
    EXPECT_EQ(container.getColumnInfo(3), nullptr);
    EXPECT_EQ(name->getDisplayPosition(), 0);
    EXPECT_EQ(date->getDisplayPosition(), 1);
    EXPECT_EQ(size->getDisplayPosition(), 2);
    EXPECT_STREQ(name->getColumnName(), "Name");
    // A null name stays null and is not turned into an empty string.
    EXPECT_EQ(date->getColumnName(), nullptr);
    EXPECT_TRUE(name->isSortable());
    EXPECT_TRUE(name->isResizable());
    EXPECT_FALSE(name->isHidden());
    name->hideColumn(true);
    EXPECT_TRUE(name->isHidden());
}

// The result says whether the flag changed, not whether the row is highlighted: a new row set to
// false gives false, set to true gives true, and set to true again gives false.
TEST_F(fDataContainerTest, HighlightingChangesTheFlagOnlyWhenItDiffers) {
    fBaseContainer container;
    auto* row = new fBaseContainer::fBaseRow(nullptr);
    container.addRow(row, -1, false);
    EXPECT_FALSE(container.highlightRow(nullptr, true));
    EXPECT_FALSE(container.highlightRow(row, false));
    EXPECT_TRUE(container.highlightRow(row, true));
    EXPECT_TRUE(row->isHighlighted());
    EXPECT_FALSE(container.highlightRow(row, true));
    // The base container has no sorting and no indent pictures of its own: it answers false and
    // null.
    EXPECT_FALSE(container.sortByColumns(0, true, 1, false));
    EXPECT_EQ(container.getPictureForIndentLevel(0), nullptr);
}

// Cells, child rows and group children are three separate lists. Each is filled once here, and the
// counts must not mix.
TEST_F(fDataContainerTest, RowsHoldCellsAndChildRows) {
    fBaseContainer::fBaseRow parent(nullptr);
    auto* cell = new fString("cell");
    EXPECT_TRUE(parent.addColumn(cell));
    EXPECT_FALSE(parent.addColumn(nullptr));
    EXPECT_EQ(parent.getColumn(0), cell);
    EXPECT_EQ(parent.getColumn(1), nullptr);
    EXPECT_EQ(parent.getColumn(-1), nullptr);
    // The parent is named in the constructor and the child is then added to that same row, so both
    // directions of the link agree.
    auto* child = new fBaseContainer::fBaseRow(&parent);
    EXPECT_TRUE(parent.addChild(child));
    EXPECT_EQ(parent.getChild(0), child);
    EXPECT_EQ(child->getParent(), &parent);
    EXPECT_EQ(parent.getIndentLevel(), 0);
    EXPECT_FALSE(parent.isInternal());
    // Group children are not cells.
    EXPECT_TRUE(callMethod(parent, "Child", {}, new fString("child")));
    // Just the object added by the script method is counted; the cell and the child row are not,
    // and column 1 stays empty.
    EXPECT_EQ(parent.getObjectCount(), 1u);
    EXPECT_EQ(parent.getColumn(1), nullptr);
}

// Makes each class by its script name, which lacks the leading f, and checks the class and base
// names that the new object reports.
TEST_F(fDataContainerTest, TheFactoryMakesTheLibrarysClasses) {
    struct Case {
        const char* name;
        const char* className;
        const char* baseName;
    };
    const Case cases[] = {
        {"BaseContainer", "fBaseContainer", "fDataContainer"},
        {"BaseRow", "fBaseRow", "fRow"},
        {"BaseColumnInfo", "fBaseColumnInfo", "fColumnInfo"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The factory hands over a new object and the unique_ptr deletes it through fClassInfo.
        std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance(entry.name));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->getClassName(), entry.className);
        EXPECT_STREQ(made->getBaseClassName(), entry.baseName);
    }
    std::unique_ptr<fClassInfo> row(fFactory::getFactory()->createInstance("BaseRow"));
    // The direct base is fRow, so this shows that isOfType() also looks further up the chain of
    // bases.
    EXPECT_TRUE(row->isOfType("fBaseGroup"));
    // createInstance() returns an fClassInfo pointer, so the cast is needed to reach the row's own
    // methods. A row from the factory starts without a parent.
    EXPECT_EQ(static_cast<fDataContainer::fRow*>(row.get())->getParent(), nullptr);
    std::unique_ptr<fClassInfo> info(fFactory::getFactory()->createInstance("BaseColumnInfo"));
    // "Columns" is a method of the container; a column info does not know it and returns false.
    EXPECT_FALSE(callMethod(*info, "Columns", {"1"}));
    EXPECT_EQ(static_cast<fDataContainer::fColumnInfo*>(info.get())->getColumnName(), nullptr);
}

} // namespace
