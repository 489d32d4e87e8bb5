// Rows of cells in weighted columns.
#include "fMultiColumnGroup.h"

#include <algorithm>
#include <new>
#include <numeric>

#include "fDrawingContext.h"
#include "fFactory.h"
#include "fPressTracking.h"
#include "fRowGroup.h"
#include "fScriptMethod.h"

namespace {

// Lays out child rows as a table: cells at the same index in different rows share a column width.
// The limit calculations measure every row and store minimum, preferred and maximum widths per
// column; setSize then divides the available width by weight within those limits and places rows
// and cells. The limits must therefore be current before setSize runs. Children that are not
// fRowGroup objects are passed over by measuring and layout, yet keep their index for clicks and
// selection. A press remembers a child, a release on the same child selects it, and drawing
// inverts the selected one.
constexpr double kDefaultWeight = 100;
constexpr fPoint kInitialMinimum{100, 100};
constexpr double kLargestWidth = 4000;
constexpr long kSingleClick = 1;
constexpr long kDoubleClick = 2;

// Each handler reads its values by position, so the type list and the indices must agree:
// ColumnWeight lists an unsigned long and a double, and reads values[0].natural and
// values[1].number.
constexpr fScriptMethod<fMultiColumnGroup> groupMethods[] = {
    {"MinimumSize",
     {ScriptDouble, ScriptDouble},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setMinimumSize(fPoint(values[0].number, values[1].number));
     }},
    {"HorizontalScrollBar",
     {ScriptBool},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setHorizontalScrollBar(values[0].flag);
     }},
    {"VerticalScrollBar",
     {ScriptBool},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setVerticalScrollBar(values[0].flag);
     }},
    {"Columns",
     {ScriptUnsignedLong},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         // The null weights give every column the default weight of 100, so a script sets the
         // count first and ColumnWeight afterwards; a later Columns call discards weights and
         // names.
         group.setColumnCountAndWeights(values[0].natural, nullptr);
     }},
    {"ColumnWeight",
     {ScriptUnsignedLong, ScriptDouble},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setColumnWeight(values[0].natural, values[1].number);
     }},
    {"ColumnName",
     {ScriptUnsignedLong, ScriptString},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setColumnName(values[0].natural, values[1].text);
     }},
    {"Transparent",
     {ScriptBool},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setTransparent(values[0].flag);
     }},
    {"EnableSelect",
     {ScriptBool},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setEnableSelect(values[0].flag);
     }},
    {"MultiSelect",
     {ScriptBool},
     [](fMultiColumnGroup& group, const fScriptValues& values, fReturnValue&) {
         group.setMultiSelect(values[0].flag);
     }},
};

// Null for a child of another type; callers skip such a child.
fRowGroup* rowOf(fObject* child) {
    return dynamic_cast<fRowGroup*>(child);
}

} // namespace

fMultiColumnGroup::fMultiColumnGroup() {
    setSpacing(0.0);
    setMinimumSize(kInitialMinimum);
}

fMultiColumnGroup::fMultiColumnGroup(fClassInfoDummy1) : fMultiColumnGroup(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fMultiColumnGroup::fMultiColumnGroup(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fMultiColumnGroup::~fMultiColumnGroup() = default;

fReturnValue fMultiColumnGroup::doMethod(const char* name, const BList& arguments) {
    // The fallback hands names the table does not settle to the base group.
    return dispatchScriptMethod(groupMethods, *this, name, arguments,
                                [&] { return fBaseGroup::doMethod(name, arguments); });
}

// --- Columns ---

void fMultiColumnGroup::setColumnCountAndWeights(unsigned long n, const double* weights) {
    // A count of zero is ignored, so columns once set cannot be taken away through this method.
    if (n == 0)
        return;
    // Made aside, so a count whose arrays cannot be had leaves the group as it was.
    Columns made;
    try {
        // Unless weights are passed, all columns weigh the same. Limits start wide open, from 0 to
        // 4000, until the recalculation below measures the rows.
        made.weights.resize(n, kDefaultWeight);
        made.names.resize(n);
        made.widths.resize(n, 0);
        made.minimumWidths.resize(n, 0);
        made.preferredWidths.resize(n, 0);
        made.maximumWidths.resize(n, kLargestWidth);
    } catch (const std::bad_alloc&) {
        return;
    } catch (const std::length_error&) {
        // A count beyond what a vector can hold throws length_error rather than bad_alloc, so both
        // are caught.
        return;
    }
    // weights must hold at least n entries. They are copied before the old columns are replaced,
    // so the array from getColumnWeights may be passed back in for the same count.
    if (weights != nullptr)
        std::copy(weights, weights + n, made.weights.begin());
    columns = std::move(made);
    columnCount = n;
    // Needed because the fresh limits are only placeholders, and a new count changes which cells
    // of each row take part.
    recalculateSizeLimits();
}

unsigned long fMultiColumnGroup::getColumnCount() const {
    return columnCount;
}

const double* fMultiColumnGroup::getColumnWeights() const {
    // The pointer is into the group's own storage and goes stale with the next successful
    // setColumnCountAndWeights.
    return columnCount > 0 ? columns.weights.data() : nullptr;
}

bool fMultiColumnGroup::setColumnWeight(unsigned long index, double weight) {
    if (index >= columnCount)
        return false;
    // Only stored: column widths follow at the next setSize, which reads the weights again.
    columns.weights[index] = weight;
    return true;
}

void fMultiColumnGroup::enableHeader(bool on) {
    headerEnabled = on;
}

bool fMultiColumnGroup::setColumnName(unsigned long index, const char* name) {
    if (name == nullptr || index >= columnCount)
        return false;
    columns.names[index] = name;
    return true;
}

const char* fMultiColumnGroup::getColumnName(unsigned long index) const {
    return index < columnCount ? textOf(columns.names[index]) : nullptr;
}

double fMultiColumnGroup::getColumnWidth(unsigned long index) const {
    // The width decided by the last setSize; 0 before any layout and for an index out of range.
    return index < columnCount ? columns.widths[index] : 0;
}

void fMultiColumnGroup::setTransparent(bool on) {
    transparent = on;
}

bool fMultiColumnGroup::getTransparent() const {
    return transparent;
}

void fMultiColumnGroup::replaceBar(std::unique_ptr<fObject>& bar, bool on, const char* className) {
    // The old bar is destroyed first, even when it would be replaced by one of the same kind, so
    // switching on twice makes a new bar.
    bar.reset();
    if (!on)
        return;
    fClassInfo* made = fFactory::getFactory()->createInstance(className);
    bar.reset(dynamic_cast<fObject*>(made));
    // Null either because nothing was made or because the object is not an fObject; in the second
    // case it still has to be freed, and deleting null does nothing.
    if (bar == nullptr)
        delete made;
}

void fMultiColumnGroup::setHorizontalScrollBar(bool on) {
    replaceBar(horizontalBar, on, "HorizontalScrollBar");
}

bool fMultiColumnGroup::getHorizontalScrollBar() const {
    // Tells whether a bar exists, not what was asked for: it stays false when the factory could
    // not make one.
    return horizontalBar != nullptr;
}

void fMultiColumnGroup::setVerticalScrollBar(bool on) {
    replaceBar(verticalBar, on, "VerticalScrollBar");
}

bool fMultiColumnGroup::getVerticalScrollBar() const {
    return verticalBar != nullptr;
}

void fMultiColumnGroup::setEnableSelect(bool on) {
    enableSelect = on;
}

void fMultiColumnGroup::setMultiSelect(bool on) {
    multiSelect = on;
}

// --- Size limits ---

double fMultiColumnGroup::measureRows(Limit limit, std::vector<double>& columnWidths) {
    // Minimum and preferred widths grow from 0 to the largest cell, while maximum widths shrink
    // from 4000 to the smallest, so no column's maximum exceeds 4000.
    std::fill(columnWidths.begin(), columnWidths.end(),
              limit == Limit::Maximum ? kLargestWidth : 0);
    double total = 0;
    std::vector<double> cellWidths;
    for (unsigned long index = 0; fObject* child = getObject(index); index++) {
        fRowGroup* row = rowOf(child);
        if (row == nullptr)
            continue;
        // Room for every cell of the row, of which the first columnCount count.
        unsigned long cells = row->getObjectCount();
        // Sized by the row's own cell count because the row writes one width per cell, which may
        // be more than columnCount.
        cellWidths.assign(cells, 0);
        double height = limit == Limit::Minimum     ? row->getRowMinimumSizes(cellWidths.data())
                        : limit == Limit::Preferred ? row->getRowPreferredSizes(cellWidths.data())
                                                    : row->getRowMaximumSizes(cellWidths.data());
        // A row without height adds nothing to the minimum or preferred size, and its cell widths
        // are ignored as well. For the maximum such a row still counts.
        if (limit != Limit::Maximum && height == 0)
            continue;
        total += height;
        // Bounded by both counts: a short row leaves the later columns untouched, and surplus
        // cells affect only the row's height.
        for (unsigned long column = 0; column < std::min(cells, columnCount); column++) {
            // Cells 40 and 60 wide in one column give a minimum of 60, since both must fit;
            // maximums of 300 and 200 give 200, since neither may be exceeded.
            columnWidths[column] = limit == Limit::Maximum
                                       ? std::min(columnWidths[column], cellWidths[column])
                                       : std::max(columnWidths[column], cellWidths[column]);
        }
    }
    return total;
}

void fMultiColumnGroup::stateLimit(Limit limit) {
    // Also protects columnCount - 1 below, which would wrap around for an unsigned zero. The size
    // limits then stay as they were.
    if (columnCount == 0)
        return;
    // A reference, so measureRows writes straight into the stored limits that decideColumnWidths
    // reads later.
    std::vector<double>& widths = limit == Limit::Minimum     ? columns.minimumWidths
                                  : limit == Limit::Preferred ? columns.preferredWidths
                                                              : columns.maximumWidths;
    double height = measureRows(limit, widths);
    // Gaps lie only between columns: widths 50, 70 and 30 with spacing 5 give 150 + 10 = 160. The
    // 0.0 start value keeps the sum in double; an integer 0 would cut off fractions.
    fPoint size(std::accumulate(widths.begin(), widths.end(), 0.0) +
                    static_cast<double>(columnCount - 1) * getSpacing(),
                height);
    if (limit == Limit::Minimum)
        setMinimumSize(size);
    else if (limit == Limit::Preferred)
        setPreferredSize(size);
    else
        setMaximumSize(size);
}

void fMultiColumnGroup::calculateMinimumSize() {
    stateLimit(Limit::Minimum);
}

void fMultiColumnGroup::calculatePreferredSize() {
    stateLimit(Limit::Preferred);
}

void fMultiColumnGroup::calculateMaximumSize() {
    stateLimit(Limit::Maximum);
}

// --- Layout ---

void fMultiColumnGroup::decideColumnWidths(double room) {
    // Tracks which widths are final. The invariant through the passes is that room and weightSum
    // cover only the undecided columns.
    std::vector<bool> decided(columnCount, false);
    double weightSum = 0;
    // 2. Columns of weight 0 take their preferred width first.
    for (unsigned long column = 0; column < columnCount; column++) {
        columns.widths[column] = 0;
        if (columns.weights[column] == 0) {
            columns.widths[column] = columns.preferredWidths[column];
            decided[column] = true;
            // May take room below zero when fixed columns want more than there is; the shares then
            // turn negative and the passes below raise them to the minimums.
            room -= columns.widths[column];
        } else {
            weightSum += columns.weights[column];
        }
    }
    // Fixing a column takes its width and its weight out of the pool together, so the remaining
    // columns share exactly what is left.
    auto decide = [&](unsigned long column, double width) {
        columns.widths[column] = width;
        decided[column] = true;
        room -= width;
        weightSum -= columns.weights[column];
    };
    // 3. Passes that fix the columns whose share lies outside their limits, until one fixes
    // none; every pass that goes on decides a column, so they end. Without a positive weight
    // sum left nothing can be shared: the undecided columns take their minimum.
    for (bool clamped = true; clamped;) {
        clamped = false;
        for (unsigned long column = 0; column < columnCount; column++) {
            if (decided[column])
                continue;
            // Tested before the division below, which would otherwise divide by zero.
            if (weightSum <= 0) {
                decide(column, columns.minimumWidths[column]);
                continue;
            }
            // Three columns of weight 100 in a room of 300 would get 100 each. If the first needs
            // at least 150, it is fixed there, and the other two share 150 at 150 * 100 / 200 = 75
            // each.
            double share = room * columns.weights[column] / weightSum;
            // The minimum is tested first, so it wins when a column's minimum is larger than its
            // maximum.
            if (share < columns.minimumWidths[column]) {
                decide(column, columns.minimumWidths[column]);
                clamped = true;
            } else if (share > columns.maximumWidths[column]) {
                decide(column, columns.maximumWidths[column]);
                // Another pass is needed because room and weightSum have changed, and columns
                // already checked in this pass may now fall outside their limits.
                clamped = true;
            }
        }
    }
    // 4. The rest take their share.
    for (unsigned long column = 0; column < columnCount; column++) {
        // room and weightSum stay fixed in this loop, so the result does not depend on column
        // order.
        if (!decided[column])
            columns.widths[column] = weightSum > 0 ? room * columns.weights[column] / weightSum : 0;
    }
}

void fMultiColumnGroup::setSize(const fPoint& size) {
    // 1. The room of the columns, which is also every row's width.
    fObject::setSize(size);
    // The size is stored all the same, but without columns no row is moved.
    if (columnCount == 0)
        return;
    fPoint border(getHorizontalBorder(), getVerticalBorder());
    // A width of 400 with borders of 10 and three columns spaced by 5 leaves 400 - 20 - 10 = 370
    // for the columns.
    double rowWidth = getSize().x - 2 * border.x - (columnCount - 1) * getSpacing();
    // 2.-4. The column widths.
    decideColumnWidths(rowWidth);
    // 5. Rows one below the other, each as high as its tallest preferred cell, and their cells
    // by the column widths and their alignments.
    double y = 0;
    for (unsigned long index = 0; fObject* child = getObject(index); index++) {
        fRowGroup* row = rowOf(child);
        if (row == nullptr)
            continue;
        // As high as every cell of the row wants, as its limits counted it; only the first
        // columnCount cells are placed.
        double height = 0;
        for (unsigned long cell = 0; cell < row->getObjectCount(); cell++)
            height = std::max(height, row->getObject(cell)->getPreferredSize().y);
        // Cells beyond the last column keep whatever size and position they had.
        unsigned long cells = std::min(row->getObjectCount(), columnCount);
        fPoint rowPosition = getPosition() + border + fPoint(0, y);
        // The row is sized and placed before its cells, so the cell loop below has the last word
        // on where they lie.
        row->setSize(fPoint(rowWidth, height));
        row->setPosition(rowPosition);
        double x = 0;
        for (unsigned long column = 0; column < cells; column++) {
            fObject* cell = row->getObject(column);
            double width = columns.widths[column];
            // A cell with a weight fills its column or row height up to its own maximum; one of
            // weight 0 keeps its preferred size, even if that is larger than the space. In a
            // column 120 wide, a weighted cell with maximum 80 becomes 80 wide.
            fPoint cellSize(
                cell->getHorizontalWeight() != 0 ? std::min(width, cell->getMaximumSize().x)
                                                 : cell->getPreferredSize().x,
                cell->getVerticalWeight() != 0 ? std::min(height, cell->getMaximumSize().y)
                                               : cell->getPreferredSize().y);
            fPoint shift;
            if (cell->getVerticalAlignment() == AlignVerticalCenter)
                shift.y = (height - cellSize.y) / 2;
            else if (cell->getVerticalAlignment() == AlignBottom)
                shift.y = height - cellSize.y;
            // With a column 120 wide and a cell 80 wide, centering shifts by 20 and right
            // alignment by 40. Any other alignment leaves the cell at the column's left edge.
            if (cell->getHorizontalAlignment() == AlignHorizontalCenter)
                shift.x = (width - cellSize.x) / 2;
            else if (cell->getHorizontalAlignment() == AlignRight)
                shift.x = width - cellSize.x;
            cell->setSize(cellSize);
            // Positions are in the same coordinates as the group's own, not relative to the row,
            // so the row's position is added in.
            cell->setPosition(rowPosition + fPoint(x + shift.x, shift.y));
            // Advances by the column's width rather than the cell's, which keeps columns aligned
            // across rows when cells are narrower.
            x += width + getSpacing();
        }
        // Rows touch: the spacing applies between columns only. Skipped children take no vertical
        // space.
        y += height;
    }
}

// --- Appearance and input ---

void fMultiColumnGroup::setBackgroundColor(const fColor& color) {
    // Calls fObject's version directly, bypassing fBaseGroup's.
    fObject::setBackgroundColor(color);
}

void fMultiColumnGroup::addObject(fObject* child) {
    fBaseGroup::addObject(child);
    // The child takes the color the group has at this moment, replacing its own.
    if (child != nullptr)
        child->setBackgroundColor(getBackgroundColor());
}

fObject* fMultiColumnGroup::containsPoint(const fPoint& point) const {
    // Transparent, the group lets the base class look among the children; otherwise it answers as
    // a single object. Both findObject methods make the same choice.
    return transparent ? fBaseGroup::containsPoint(point) : fObject::containsPoint(point);
}

bool fMultiColumnGroup::findObject(const fObject* object) const {
    return transparent ? fBaseGroup::findObject(object) : fObject::findObject(object);
}

fObject* fMultiColumnGroup::findObject(const char* name) const {
    return transparent ? fBaseGroup::findObject(name) : fObject::findObject(name);
}

long fMultiColumnGroup::childAt(const fPoint& point) const {
    // Children of any type count, so the result is an index for getObject and not a count of rows.
    // Where children overlap, the lowest index wins.
    for (unsigned long index = 0; fObject* child = getObject(index); index++) {
        if (child->containsPoint(point) != nullptr)
            return static_cast<long>(index);
    }
    return -1;
}

void fMultiColumnGroup::redrawChild(long index) {
    // An index with no child behind it is ignored, so a stale selection can be passed in.
    if (fObject* child = getObject(static_cast<unsigned long>(index)))
        redraw(child->getObjectFrame());
}

bool fMultiColumnGroup::mouseDown(long button, const fPoint& where, long) {
    if (!getEnabled() || button != fPressTracking::kPrimaryButton)
        return false;
    // A press outside the children is left unhandled and keeps the former pressedRow.
    long row = childAt(where);
    if (row < 0)
        return false;
    // Remembered even when selection is off; mouseUp decides whether it is used.
    pressedRow = row;
    return true;
}

bool fMultiColumnGroup::mouseUp(long button, const fPoint& where, long clicks) {
    if (button != fPressTracking::kPrimaryButton || !enableSelect)
        return false;
    long row = childAt(where);
    // The release must hit the child that was pressed, so dragging to another row or off the rows
    // selects nothing.
    if (row < 0 || row != pressedRow)
        return false;
    if (clicks == kSingleClick) {
        // Saved before selectedRow changes, because the former row has to be redrawn to lose its
        // inverted look.
        long former = selectedRow;
        selectedRow = row;
        if (former >= 0)
            redrawChild(former);
        redrawChild(row);
        return true;
    }
    // A double click redraws the row but leaves the selection as it is. Higher click counts are
    // reported as unhandled.
    if (clicks == kDoubleClick) {
        redrawChild(row);
        return true;
    }
    return false;
}

void fMultiColumnGroup::drawObject(const fRegion& region, bool remember) {
    // The children are drawn first, since the inversion works on the pixels already there.
    fBaseGroup::drawObject(region, remember);
    if (selectedRow < 0)
        return;
    fObject* selected = getObject(static_cast<unsigned long>(selectedRow));
    // selectedRow is an index and may point past the end after children are removed; then nothing
    // is inverted. A refused preDrawObject also ends here, so postDrawObject runs only after a
    // successful one.
    if (selected == nullptr || !preDrawObject(region, remember))
        return;
    getDrawingContext()->invertRectangle(selected->getObjectFrame());
    postDrawObject();
}
