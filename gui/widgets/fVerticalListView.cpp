// The vertical list view: structure, layout, scrolling, drawing, hit testing and selection.
#include "fVerticalListView.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "BMessage.h"
#include "fBeListViewHeaderButton.h"
#include "fBeListViewHeaderResizer.h"
#include "fColumnInfo.h"
#include "fDrawingContext.h"
#include "fEventRoute.h"
#include "fFactory.h"
#include "fPressTracking.h"
#include "fRow.h"
#include "fScriptMethod.h"
#include "fScrollBar.h"
#include "fWidgetCodes.h"

namespace {

// Row and column maxima start from this value and are only lowered by what the cells and header
// buttons report. A larger minimum still wins, because layoutContainer lifts a column's maximum to
// its minimum.
constexpr double kLargestSize = 4000;
constexpr double kNarrowestColumn = 5;
constexpr double kMinimumWidth = 30;
constexpr double kMinimumRows = 3;
// The step a freshly made bar starts with. layoutContainer replaces it with a tenth of the content
// width for the horizontal bar and with one row height for the vertical bar.
constexpr double kBarSmallJump = 10;
// The actions of the bars' routes back to the view.
constexpr unsigned long kHorizontalScrolled = 0;
constexpr unsigned long kVerticalScrolled = 1;
// The sunken outline around the frame, and the line under the header.
constexpr fPoint kOutline{2, 2};
constexpr fColor kShadow{96, 96, 96, 255};
constexpr fColor kLight{255, 255, 255, 255};
// The first visible row as an index, kept well inside long.
constexpr double kLargestFirstRow = static_cast<double>(LONG_MAX / 2);

// Each entry pairs a script name with the argument kinds it takes and a lambda that reads the
// values by position. The indices used in a lambda must therefore stay within the list of kinds
// beside it.
constexpr fScriptMethod<fVerticalListView> listViewMethods[] = {
    {"Container",
     {ScriptObject<fDataContainer>},
     [](fVerticalListView& view, const fScriptValues& values, fReturnValue&) {
         // The cast checks nothing itself. It relies on the ScriptObject<fDataContainer> kind
         // named for this argument, so the two types have to be changed together.
         view.setContainer(static_cast<fDataContainer*>(values[0].object));
     }},
    {"MinimumSize",
     {ScriptDouble, ScriptDouble},
     [](fVerticalListView& view, const fScriptValues& values, fReturnValue&) {
         view.setMinimumSize(fPoint(values[0].number, values[1].number));
     }},
    {"HorizontalScrollBar",
     {ScriptBool},
     [](fVerticalListView& view, const fScriptValues& values, fReturnValue&) {
         view.setHorizontalScrollBar(values[0].flag);
     }},
    {"VerticalScrollBar",
     {ScriptBool},
     [](fVerticalListView& view, const fScriptValues& values, fReturnValue&) {
         view.setVerticalScrollBar(values[0].flag);
     }},
    {"Transparent",
     {ScriptBool},
     [](fVerticalListView& view, const fScriptValues& values, fReturnValue&) {
         view.setTransparent(values[0].flag);
     }},
    {"MultiSelect",
     {ScriptBool},
     [](fVerticalListView& view, const fScriptValues& values, fReturnValue&) {
         view.setMultiSelect(values[0].flag);
     }},
};

// Vectors of n entries each, or false when they cannot be had.
template <class... Vectors> bool sized(long n, Vectors&... vectors) {
    // assign gives value-initialised entries: false, 0 or null. A count too large for a vector,
    // which includes a negative one after the cast to size_t, raises length_error, and a lack of
    // memory raises bad_alloc. When false comes back, vectors earlier in the list may already have
    // their new size, so callers have to give up rather than go on with them.
    try {
        (vectors.assign(static_cast<size_t>(n), {}), ...);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

} // namespace

// The calls made here run this class's versions even while a derived object is being built. The
// extra button is a child of the group but not an entry of headerButtons, so dropHeader never
// removes it.
fVerticalListView::fVerticalListView() {
    setSpacing(0.0);
    extraHeaderButton = new fBeListViewHeaderButton();
    addObject(extraHeaderButton);
    recalculateSizeLimits();
    setBackgroundColor(fColor::White);
}

fVerticalListView::fVerticalListView(fClassInfoDummy1) : fVerticalListView(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fVerticalListView::fVerticalListView(fClassInfoDummy2 tag) : fBaseGroup(tag) {}

fVerticalListView::~fVerticalListView() = default;

fReturnValue fVerticalListView::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(listViewMethods, *this, name, arguments,
                                [&] { return fBaseGroup::doMethod(name, arguments); });
}

// --- Flags and container ---

void fVerticalListView::setTransparent(bool on) {
    transparent = on;
}

bool fVerticalListView::getTransparent() const {
    return transparent;
}

void fVerticalListView::setMultiSelect(bool on) {
    multiSelect = on;
}

bool fVerticalListView::getMultiSelect() const {
    return multiSelect;
}

void fVerticalListView::containerChanged() {
    layoutContainer();
}

// The container held so far is released by the reset, so the one already held must return first.
// The figures are cleared because layoutContainer recognises a measured container by its address
// and change count, and a new container could happen to have the same address as the old one. With
// null the work ends there, as there is nothing to lay out.
void fVerticalListView::setContainer(fDataContainer* newContainer) {
    if (newContainer == container.get())
        return;
    container.reset(newContainer);
    figures = RowFigures();
    if (newContainer == nullptr)
        return;
    newContainer->setListView(this);
    layoutContainer();
}

void fVerticalListView::rowAdded(long) {}

void fVerticalListView::rowRemoved(long) {}

void fVerticalListView::rowMoved(long, long) {}

void fVerticalListView::redrawRow(fDataContainer::fRow*) {}

// Gives null outside the header objects that were really built. Their number can differ from the
// container's column count until buildHeader has run again.
fBeListViewHeaderButton* fVerticalListView::getHeaderButton(long column) const {
    return column >= 0 && column < headerColumnCount ? headerButtons[column] : nullptr;
}

fBeListViewHeaderResizer* fVerticalListView::getHeaderResizer(long column) const {
    return column >= 0 && column < headerColumnCount ? resizers[column] : nullptr;
}

// --- Columns ---

bool fVerticalListView::columnShown(long index) const {
    const fDataContainer::fColumnInfo* info =
        container != nullptr ? container->getColumnInfo(index) : nullptr;
    if (info == nullptr) {
        // The flag keeps this to one message, because the test runs for the columns at every
        // layout and every draw.
        if (!missingInfoReported) {
            missingInfoReported = true;
            fprintf(stderr,
                    "No column info found in fVerticalListView::getColumnVisibilityInfos()\n");
        }
        return false;
    }
    return !info->isHidden();
}

double fVerticalListView::columnWidth(long index) const {
    // columnShown has to come first: it is false when the column has no info, so the pointer is
    // dereferenced only when it exists. A hidden or unknown column counts as 0 wide.
    return columnShown(index) ? container->getColumnInfo(index)->getColumnWidth() : 0;
}

// Both arrays are indexed by display position and must have room for as many entries as the
// container has columns. A slot receives the index of the column shown there, or -1, and the
// column's left edge in content coordinates, that is, before the scroll offset is subtracted. The
// edges are summed in column index order. The return value is the number of slots, 0 without a
// container.
long fVerticalListView::getColumnVisibilityInfos(long* columns, double* positions) const {
    long n = container != nullptr ? container->getColumnCount() : 0;
    for (long slot = 0; slot < n; slot++) {
        columns[slot] = -1;
        positions[slot] = 0;
    }
    double x = 0;
    double end = 0;
    for (long index = 0; index < n; index++) {
        const fDataContainer::fColumnInfo* info = container->getColumnInfo(index);
        long slot = info != nullptr ? info->getDisplayPosition() : 0;
        bool inRange = slot >= 0 && slot < n;
        if (inRange) {
            columns[slot] = -1;
            positions[slot] = x;
        }
        // A column is listed when it touches the visible span. With an offset of 120, a first
        // column 100 wide ends at 100 and its slot stays -1, while a second one 50 wide ends past
        // 150 and is listed. end moves only for shown columns that start before the right edge, so
        // a hidden column after a shown one takes no room, and once x has passed the right edge it
        // stays there for the rest.
        if (columnShown(index) && x <= horizontalOffset + visibleSize.x) {
            end = x + info->getColumnWidth();
            if (end >= horizontalOffset && inRange)
                columns[slot] = index;
        }
        x = end + fResizerWidth;
    }
    return n;
}

// Without a container both vectors become empty and the result is still true. Callers that loop
// over the slots then do nothing, and locateObject finds no slot and returns before it would use
// the container.
bool fVerticalListView::visibleColumns(std::vector<long>& columns,
                                       std::vector<double>& positions) const {
    long n = container != nullptr ? container->getColumnCount() : 0;
    if (!sized(n, columns, positions))
        return false;
    getColumnVisibilityInfos(columns.data(), positions.data());
    return true;
}

// --- Layout ---

void fVerticalListView::measureRows(long from, long rowCount) {
    // Folds the rows from 'from' up to rowCount into the figures already there. Column minima can
    // only grow and maxima only shrink, so adding just the appended rows gives the same result as
    // measuring all of them, as long as the earlier rows have not changed. The column count comes
    // from figures.shown, which was sized together with the width vectors written below.
    long n = static_cast<long>(figures.shown.size());
    for (long index = from; index < rowCount; index++) {
        fDataContainer::fRow* row = container->getRow(index);
        if (row == nullptr)
            continue;
        double rowMinimum = 0;
        double rowMaximum = kLargestSize;
        for (long column = 0; column < n; column++) {
            if (!figures.shown[column])
                continue;
            fObject* cell = row->getColumn(column);
            if (cell == nullptr)
                continue;
            fPoint minimum = cell->getMinimumSize();
            fPoint maximum = cell->getMaximumSize();
            figures.minimumWidths[column] = std::max(figures.minimumWidths[column], minimum.x);
            figures.maximumWidths[column] = std::min(figures.maximumWidths[column], maximum.x);
            rowMinimum = std::max(rowMinimum, minimum.y);
            rowMaximum = std::min(rowMaximum, maximum.y);
        }
        // When cells disagree the minimum wins. One cell needing at least 20 beside one allowing
        // at most 16 gives a row minimum of 20, and the maximum is raised from 16 to 20.
        rowMaximum = std::max(rowMaximum, rowMinimum);
        figures.rowHeight = std::max(figures.rowHeight, rowMinimum);
        row->setMinimumHeight(rowMinimum);
        row->setMaximumHeight(rowMaximum);
        row->setRowHeight(rowMinimum);
    }
    // The next call starts measuring at this index. Rows that were null are counted as measured
    // too.
    figures.rowCount = rowCount;
}

bool fVerticalListView::layoutContainer() {
    // Without a container or columns nothing is touched, and the figures, limits and bars keep
    // their last values.
    if (container == nullptr || container->getColumnCount() < 1 || container->getRowCount() < 0)
        return false;
    long n = container->getColumnCount();
    long rowCount = container->getRowCount();
    std::vector<bool> shown;
    std::vector<double> minimumWidths, maximumWidths;
    if (!sized(n, shown, minimumWidths, maximumWidths))
        return false;
    for (long column = 0; column < n; column++)
        shown[column] = columnShown(column);

    // 3. The rows, measured anew unless rows were only appended since the last layout: then
    // only the new ones.
    bool appendedOnly = figures.container == container.get() &&
                        figures.changeCount == container->getChangeCount() &&
                        figures.rowCount <= rowCount && figures.shown == shown;
    // With 100 rows measured, 103 rows now, and the same container, change count and shown
    // columns, only rows 100 to 102 are measured. Any other difference, including fewer rows or a
    // column hidden or shown since, throws the figures away, because folded minima and maxima
    // cannot be taken back row by row.
    if (!appendedOnly) {
        figures = RowFigures();
        figures.container = container.get();
        figures.changeCount = container->getChangeCount();
        figures.shown = shown;
        if (!sized(n, figures.minimumWidths, figures.maximumWidths))
            return false;
        // The maxima are lowered with std::min, so they have to start high. Left at the 0 that
        // sized gives, they would hold every column at its minimum.
        std::fill(figures.maximumWidths.begin(), figures.maximumWidths.end(), kLargestSize);
    }
    measureRows(figures.rowCount, rowCount);

    // 1.-2. The working limits start from the header buttons' (the rows' are folded in below).
    std::fill(maximumWidths.begin(), maximumWidths.end(), kLargestSize);
    headerHeight = 0;
    if (headerEnabled) {
        // The header may have been built for fewer columns than the container has now. Columns
        // beyond it have no button and take their limits from the rows alone.
        for (long column = 0; column < std::min(n, headerColumnCount); column++) {
            fBeListViewHeaderButton* button = headerButtons[column];
            headerHeight = std::max(headerHeight, button->getPreferredSize().y);
            minimumWidths[column] = std::max(minimumWidths[column], button->getMinimumSize().x);
            maximumWidths[column] = std::min(maximumWidths[column], button->getMaximumSize().x);
        }
    }
    // 4. The common row height.
    rowHeight = figures.rowHeight;
    // The height of the whole list, as if every row had the common height: 40 rows of 18 give 720.
    // It is the vertical bar's range and the preferred height of the content.
    totalHeight = static_cast<double>(rowCount) * rowHeight;
    // 5. Every shown column's limits and width.
    double minimumSum = 0, maximumSum = 0, widthSum = 0;
    for (long column = 0; column < n; column++) {
        if (!shown[column])
            continue;
        double minimum = std::max(minimumWidths[column], figures.minimumWidths[column]);
        double maximum = std::min(maximumWidths[column], figures.maximumWidths[column]);
        // The floor is applied to the minimum before the maximum is lifted to it, so the range
        // cannot come out empty. A button minimum of 30, a cell minimum of 42 and a maximum of 40
        // give 42 for both ends, and a stored width of 100 becomes 42. The column info is not null
        // here, because columnShown was true for this column.
        minimum = std::max(minimum, kNarrowestColumn);
        maximum = std::max(maximum, minimum);
        fDataContainer::fColumnInfo* info = container->getColumnInfo(column);
        double width = info->getColumnWidth();
        if (width < minimum)
            width = minimum;
        else if (width > maximum)
            width = maximum;
        info->setMinimumWidth(minimum);
        info->setMaximumWidth(maximum);
        info->setColumnWidth(width);
        minimumSum += minimum;
        maximumSum += maximum;
        widthSum += width;
    }
    // 6. The totals with the gaps.
    totalMinimumWidth = minimumSum + static_cast<double>(n - 1) * fResizerWidth;
    totalMaximumWidth = maximumSum + static_cast<double>(n - 1) * fResizerWidth;
    // 7. The size limits, and the view laid out again when they still fit.
    updateIfNeeded();
    // 8. The bars' ranges.
    if (horizontalBar != nullptr) {
        // The ranges are set after updateIfNeeded, because a new layout passes through setSize and
        // can change visibleSize. Each gap counts here as the resizer's width plus one.
        double maximum = widthSum + static_cast<double>(n - 1) * (fResizerWidth + 1);
        horizontalBar->setMaximum(maximum);
        horizontalBar->setVisible(visibleSize.x);
        horizontalBar->setSmallJump(maximum / 10);
    }
    if (verticalBar != nullptr) {
        verticalBar->setMaximum(totalHeight);
        verticalBar->setVisible(visibleSize.y);
        verticalBar->setSmallJump(rowHeight);
    }
    return true;
}

// Tells which rows the scrolled content area touches. first is the top row, offset how much of it
// is scrolled out above, count the number of rows touched, and rest how far the last one reaches
// below the area. With rows of 20, a scroll offset of 50 and a visible height of 100, first is 2,
// offset 10, count 6 and rest 10.
void fVerticalListView::getRowVisibilityInfos(long& first, long& count, double& offset,
                                              double& rest) const {
    first = count = 0;
    offset = rest = 0;
    // Written as a negation so that NaN also ends here. No division by a zero height takes place,
    // and a count of 0 keeps the callers' row loops from running.
    if (!(rowHeight > 0))
        return;
    // The clamp comes before the cast, since converting a double outside the range of long is
    // undefined. It would let NaN through, which is one reason messageReceived stores only finite
    // offsets.
    double firstRow = std::clamp(std::trunc(verticalOffset / rowHeight), 0.0, kLargestFirstRow);
    first = static_cast<long>(firstRow);
    offset = verticalOffset - firstRow * rowHeight;
    double rows = std::clamp(std::ceil(visibleSize.y / rowHeight), 0.0, kLargestFirstRow);
    count = static_cast<long>(rows) + (offset > 0 ? 1 : 0);
    rest = static_cast<double>(count) * rowHeight - visibleSize.y - offset;
    // Rounding up and adding a row for the offset can count one too many. With rows of 20, a
    // scroll offset of 42 and a height of 95, count starts at 6 and rest is 23, so one row is
    // dropped, leaving 5 rows and a rest of 3.
    if (rest >= rowHeight) {
        count--;
        rest -= rowHeight;
    }
}

// For a row outside the visible ones the result is the whole content rectangle, not an empty one.
// The bottom edge belongs to the row, hence the minus one: with rows of 20, first 2 and offset 10,
// row 4 runs from 30 to 49 below the content's top.
fRectangle fVerticalListView::getRowFrame(long index) {
    long first = 0, count = 0;
    double offset = 0, rest = 0;
    getRowVisibilityInfos(first, count, offset, rest);
    fRectangle frame = contentRectangle;
    if (index >= first && index < first + count) {
        frame.top = contentRectangle.top + static_cast<double>(index - first) * rowHeight - offset;
        frame.bottom = frame.top + rowHeight - 1;
    }
    return frame;
}

void fVerticalListView::redrawRow(long index) {
    long first = 0, count = 0;
    double offset = 0, rest = 0;
    getRowVisibilityInfos(first, count, offset, rest);
    if (index < first || index > first + count)
        return;
    fRectangle band = contentRectangle;
    band.top = contentRectangle.top + static_cast<double>(index - first) * rowHeight - offset;
    band.bottom = band.top + rowHeight + 1;
    redraw(band);
}

void fVerticalListView::recalculateSizeLimits() {
    // 1. Three rows high, as wide as every column at its widest.
    fPoint minimum(kMinimumWidth, kMinimumRows * rowHeight);
    fPoint preferred(totalMaximumWidth, totalHeight);
    if (container != nullptr)
        minimum.x += static_cast<double>(container->getColumnCount() - 1);
    // 2.-3. Room for the bars.
    if (horizontalBar != nullptr) {
        // The bars' lengths are compared with the content before their thickness is added further
        // down. In the other order the comparison would swallow the thickness. A content minimum
        // of 30 with a horizontal bar at least 48 long and a vertical bar 14 wide gives 48, then
        // 62, and 64 with the outline.
        fPoint bar = horizontalBar->getMinimumSize();
        minimum.x = std::max(minimum.x, bar.x);
        preferred.x = std::max(preferred.x, bar.x);
    }
    if (verticalBar != nullptr) {
        fPoint bar = verticalBar->getMinimumSize();
        minimum.y = std::max(minimum.y, bar.y);
        preferred.y = std::max(preferred.y, bar.y);
    }
    if (horizontalBar != nullptr) {
        minimum.y += horizontalBar->getMinimumSize().y;
        preferred.y += horizontalBar->getMinimumSize().y;
    }
    if (verticalBar != nullptr) {
        minimum.x += verticalBar->getMinimumSize().x;
        preferred.x += verticalBar->getMinimumSize().x;
    }
    // 4. The header and its line.
    headerHeight = 0;
    // The height is taken from the buttons again, since this can run without a layout of the
    // container before it. setSize and the drawing code read the member afterwards.
    if (headerEnabled) {
        for (fBeListViewHeaderButton* button : headerButtons)
            headerHeight = std::max(headerHeight, button->getPreferredSize().y);
    }
    if (headerHeight > 0) {
        minimum.y += headerHeight + 1;
        preferred.y += headerHeight + 1;
    }
    // 5. With the outline.
    setMinimumSize(minimum + kOutline);
    setPreferredSize(preferred + kOutline);
    setMaximumSize(fPoint(kLargestSize, kLargestSize));
}

void fVerticalListView::setSize(const fPoint& size) {
    // 1.-2. The content inside the borders and the outline.
    fObject::setSize(size);
    // fObject's setSize is called above instead of the group's, because the view divides its area
    // itself. The header parts and cells are not placed here; they get their size and position
    // each time they are drawn.
    contentRectangle = getObjectFrame();
    contentRectangle.insetBy(getHorizontalBorder(), getVerticalBorder());
    contentRectangle.insetBy(1, 1);
    // 3. The header on top.
    headerRectangle = contentRectangle;
    headerRectangle.bottom = headerRectangle.top + headerHeight;
    if (headerHeight > 0)
        contentRectangle.top = headerRectangle.bottom + 1;
    // 4.-5. The bars' room, and what is left visible.
    if (horizontalBar != nullptr)
        contentRectangle.bottom -= horizontalBar->getMinimumSize().y;
    if (verticalBar != nullptr)
        contentRectangle.right -= verticalBar->getMinimumSize().x;
    visibleSize = fPoint(contentRectangle.getWidth(), contentRectangle.getHeight());
    // 6. The bars along the content.
    if (horizontalBar != nullptr) {
        // Both bars have already taken their room from the content rectangle, so each one spans
        // only what is left. With both present, the corner where they would meet stays free.
        horizontalBar->setSize(fPoint(visibleSize.x + 1, horizontalBar->getMinimumSize().y));
        horizontalBar->setPosition(contentRectangle.getLeftBottom() + fPoint(0, 1));
        horizontalBar->setVisible(visibleSize.x);
        horizontalBar->setBigJump(visibleSize.x);
    }
    if (verticalBar != nullptr) {
        verticalBar->setSize(fPoint(verticalBar->getMinimumSize().x, visibleSize.y + 1));
        verticalBar->setPosition(contentRectangle.getRightTop() + fPoint(1, 0));
        verticalBar->setVisible(visibleSize.y);
        verticalBar->setBigJump(visibleSize.y);
    }
}

void fVerticalListView::setPosition(const fPoint& position) {
    // The shift is worked out from the position before and after the base call, so the rectangles
    // follow what the base class really set. The bars are members and were not added to the group
    // as children, so they have to be moved by hand.
    fPoint old = getPosition();
    fBaseGroup::setPosition(position);
    fPoint delta = getPosition() - old;
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr)
            bar->setPosition(bar->getPosition() + delta);
    }
    contentRectangle.offsetBy(delta);
    headerRectangle.offsetBy(delta);
}

// --- Header ---

void fVerticalListView::dropHeader() {
    for (long column = 0; column < headerColumnCount; column++) {
        // Each part leaves the group before it is deleted, so that the group keeps no pointer to a
        // dead child.
        removeObject(headerButtons[column]);
        delete headerButtons[column];
        removeObject(resizers[column]);
        delete resizers[column];
    }
    headerButtons.clear();
    resizers.clear();
    headerColumnCount = 0;
}

// Brings the header objects in line with the container: one button and one resizer for each
// column, hidden ones included. Existing objects are reused while the column count stays the same.
// False means that the header is enabled but could not be built, for want of columns or memory.
bool fVerticalListView::buildHeader() {
    if (!headerEnabled) {
        dropHeader();
        headerHeight = 0;
        return true;
    }
    if (container == nullptr || container->getColumnCount() < 1)
        return false;
    long n = container->getColumnCount();
    if (n != headerColumnCount) {
        dropHeader();
        // The new objects are gathered in local vectors and moved to the members only when the set
        // is complete, so headerColumnCount always matches the length of both member vectors.
        std::vector<fBeListViewHeaderButton*> buttons;
        std::vector<fBeListViewHeaderResizer*> newResizers;
        if (!sized(n, buttons, newResizers))
            return false;
        for (long column = 0; column < n; column++) {
            buttons[column] = new fBeListViewHeaderButton();
            newResizers[column] = new fBeListViewHeaderResizer();
            addObject(buttons[column]);
            addObject(newResizers[column]);
        }
        headerButtons = std::move(buttons);
        resizers = std::move(newResizers);
        headerColumnCount = n;
    }
    for (long column = 0; column < headerColumnCount; column++) {
        const fDataContainer::fColumnInfo* info = container->getColumnInfo(column);
        if (info == nullptr)
            continue;
        if (const char* name = info->getColumnName())
            headerButtons[column]->setText(name);
        if (info->isResizable())
            resizers[column]->setEnabled(false);
    }
    return true;
}

void fVerticalListView::enableHeader(bool on) {
    headerEnabled = on;
    // Updates are held back while children come and go, and the limits are brought up to date once
    // at the end. Setting the unchanged size again makes setSize divide the area anew, which is
    // needed when buildHeader has just cleared the header height.
    disableUpdates();
    buildHeader();
    setSize(getSize());
    enableUpdates(true);
    updateIfNeeded();
}

// --- Scroll bars ---

void fVerticalListView::replaceBar(std::unique_ptr<fScrollBar>& bar, bool on, const char* className,
                                   unsigned long action) {
    // Asking for a bar that is there already changes nothing, so its scroll position survives. In
    // every other case the offset goes back to 0, because without the old bar nothing would match
    // a scrolled view.
    if (bar != nullptr && on)
        return;
    bar.reset();
    if (action == kHorizontalScrolled)
        horizontalOffset = 0;
    else
        verticalOffset = 0;
    if (!on)
        return;
    fFactory* factory = fFactory::getFactory();
    fClassInfo* made = factory->createInstance(className);
    // The factory makes objects by class name and returns the general type, so the cast checks
    // that it is really a scroll bar. If it is not, the object is deleted here and the view goes
    // on without a bar.
    bar.reset(dynamic_cast<fScrollBar*>(made));
    if (bar == nullptr) {
        delete made;
        return;
    }
    bar->setBorders(0);
    fClassInfo* madeRoute = factory->createInstance("EventRoute");
    // The route carries the bar's value changes to this view. Its action arrives as the message
    // code in messageReceived, which tells the two bars apart by it. If no usable route is made,
    // the bar is still shown but does not scroll the view.
    if (auto* route = dynamic_cast<fEventRoute*>(madeRoute)) {
        route->setEvent(fEvents::ScrollValueChanged);
        route->setAction(action);
        route->setTargetPointer(this);
        bar->addEventRoute(route);
    } else {
        delete madeRoute;
    }
    bar->setSmallJump(kBarSmallJump);
    // A bar made after the view was attached draws and routes as the view.
    bar->setDrawingContext(getDrawingContext());
    if (getWindow() != nullptr)
        bar->attachedToWindow(getWindow());
    bar->setWindowActivated(getWindowActivated());
    updateIfNeeded();
}

void fVerticalListView::setHorizontalScrollBar(bool on) {
    replaceBar(horizontalBar, on, "HorizontalScrollBar", kHorizontalScrolled);
}

bool fVerticalListView::getHorizontalScrollBar() const {
    return horizontalBar != nullptr;
}

void fVerticalListView::setVerticalScrollBar(bool on) {
    replaceBar(verticalBar, on, "VerticalScrollBar", kVerticalScrolled);
}

bool fVerticalListView::getVerticalScrollBar() const {
    return verticalBar != nullptr;
}

void fVerticalListView::redrawContent(bool withHeader) {
    redraw(contentRectangle);
    if (withHeader)
        redraw(headerRectangle);
}

void fVerticalListView::messageReceived(unsigned long code, BMessage* message) {
    // Only the two route actions are handled, and no other code is passed on to the base class. A
    // missing or non-finite value leaves the offset as it was.
    if (message == nullptr || (code != kHorizontalScrolled && code != kVerticalScrolled))
        return;
    double value = 0;
    if (message->FindDouble(fFields::Value, &value) != B_OK || !std::isfinite(value))
        return;
    if (code == kHorizontalScrolled) {
        // Horizontal offsets are rounded to whole units, so 12.6 becomes 13, while vertical ones
        // keep their fraction. The header is redrawn as well, because its buttons move sideways
        // with the columns; vertical scrolling leaves it in place.
        horizontalOffset = std::rint(value);
        redrawContent(true);
    } else {
        verticalOffset = value;
        redrawContent(false);
    }
}

// --- State passed to the bars ---

void fVerticalListView::setEnabled(bool enabled) {
    // The base class does not know the bars, which are held only as members. This and the
    // following overrides therefore repeat each change of state for them, and a new kind of state
    // needs the same treatment.
    fBaseGroup::setEnabled(enabled);
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr)
            bar->setEnabled(enabled);
    }
}

void fVerticalListView::setDrawingContext(fDrawingContext* context) {
    fBaseGroup::setDrawingContext(context);
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr)
            bar->setDrawingContext(context);
    }
}

void fVerticalListView::attachedToWindow(fWindow* window) {
    fBaseGroup::attachedToWindow(window);
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr)
            bar->attachedToWindow(window);
    }
}

void fVerticalListView::detachedFromWindow() {
    fBaseGroup::detachedFromWindow();
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr)
            bar->detachedFromWindow();
    }
    // The cells drawn so far were given the view's window and drawing context; none may keep
    // them. Each gets them again when it is next drawn.
    // Only a container that was laid out had cells drawn, in as many columns as it has.
    if (container == nullptr || figures.container != container.get())
        return;
    long n = static_cast<long>(figures.shown.size());
    // The walk relies on getRow giving null behind the last row. A cell without a window was not
    // drawn since the last detach, so it is passed over.
    for (long index = 0; fDataContainer::fRow* row = container->getRow(index); index++) {
        for (long column = 0; column < n; column++) {
            fObject* cell = row->getColumn(column);
            if (cell == nullptr || cell->getWindow() == nullptr)
                continue;
            cell->setDrawingContext(nullptr);
            cell->detachedFromWindow();
        }
    }
}

bool fVerticalListView::setWindowActivated(bool activated) {
    bool changed = fBaseGroup::setWindowActivated(activated);
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        // The bar's call stands on the left of the && so that it runs even when changed is already
        // false. Swapped round, the short circuit would leave a bar with the old activation state.
        if (bar != nullptr)
            changed = bar->setWindowActivated(activated) && changed;
    }
    return changed;
}

void fVerticalListView::mouseMoved(const fPoint& where) {
    fBaseGroup::mouseMoved(where);
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr)
            bar->mouseMoved(where);
    }
}

void fVerticalListView::setBackgroundColor(const fColor& color) {
    // Only the view's own colour is set. The cells receive it through updateObjectState when they
    // are next drawn.
    fObject::setBackgroundColor(color);
}

void fVerticalListView::addObject(fObject* child) {
    fBaseGroup::addObject(child);
}

// --- Hit testing and selection ---

fObject* fVerticalListView::locateObject(const fPoint& point, long* column, long* row) const {
    // 1. The slot by x alone: the rightmost shown one starting left of the point.
    std::vector<long> columns;
    std::vector<double> positions;
    if (!visibleColumns(columns, positions))
        return nullptr;
    // Turns the point into unscrolled content coordinates, the ones the column positions use. A
    // point at 130 with the content's left edge at 10 and an offset of 40 gives 160.
    double x = point.x + horizontalOffset - contentRectangle.left;
    long slot = -1;
    for (long each = 0; each < static_cast<long>(columns.size()); each++) {
        // The comparison is strict and takes no account of right edges. A point exactly on a
        // column's left edge, or in the gap before it, therefore belongs to the column on its
        // left.
        if (columns[each] != -1 && positions[each] < x)
            slot = each;
    }
    if (slot < 0)
        return nullptr;
    // 2.
    if (column != nullptr)
        *column = slot;
    // 3.-4. The first visible row whose cell reaches down to the point.
    long first = 0, count = 0;
    double offset = 0, rest = 0;
    getRowVisibilityInfos(first, count, offset, rest);
    long rowCount = container->getRowCount();
    for (long index = first; index < first + count && index < rowCount; index++) {
        const fDataContainer::fRow* each = container->getRow(index);
        fObject* cell = each != nullptr ? each->getColumn(columns[slot]) : nullptr;
        // The test uses the frames the cells were given when last drawn, so a row that has not
        // been drawn yet cannot be found reliably. Rows without a cell in this column are skipped.
        // The row is reported even if the cell then says that it does not contain the point, and
        // it stays untouched when no row matches, so callers must preset it.
        if (cell == nullptr || point.y > cell->getObjectFrame().bottom)
            continue;
        if (row != nullptr)
            *row = index;
        return cell->containsPoint(point);
    }
    return nullptr;
}

// Asks from the top down: the bars, then the header parts or the cells, then the view itself.
// Cells are offered only by a transparent view; otherwise the view is the hit, and its own
// mouseDown handles the selection.
fObject* fVerticalListView::containsPoint(const fPoint& point) const {
    // 1. The bars.
    for (const fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar == nullptr)
            continue;
        if (fObject* hit = bar->containsPoint(point))
            return hit;
    }
    // 2. The header objects, whose resizers win over the buttons; or a transparent view's
    // cells.
    if (headerEnabled && headerColumnCount > 0 && headerRectangle.contains(point)) {
        // Only the column is wanted, and locateObject sets it from x alone before it looks at any
        // row, so this works although the point lies above the rows. A column found also proves
        // that there is a container.
        long column = -1;
        locateObject(point, &column, nullptr);
        fprintf(stderr,
                "fVerticalListView::containsPoint() Look for object in the header, column :%ld\n",
                column);
        if (column >= 0) {
            long n = container->getColumnCount();
            fprintf(stderr, "fVerticalListView::containsPoint() Column: %ld, ColumnCount: %ld\n",
                    column, n);
            // Only columns that had header objects made for them.
            if (column < headerColumnCount) {
                if (fObject* hit = resizers[column]->containsPoint(point))
                    return hit;
                // The resizer of the column to the left sits at this column's left border, so it
                // is asked as well before the button.
                if (column > 0) {
                    if (fObject* hit = resizers[column - 1]->containsPoint(point))
                        return hit;
                }
                if (fObject* hit = headerButtons[column]->containsPoint(point))
                    return hit;
            }
        }
    } else if (transparent && contentRectangle.contains(point)) {
        if (fObject* hit = locateObject(point, nullptr, nullptr))
            return hit;
    }
    // 3. The view itself.
    return fObject::containsPoint(point);
}

// Each press of the primary button toggles the highlight of the row under it, whatever the click
// count. In a transparent view the cells receive the mouse instead. The result is false in every
// case, even when a row was toggled.
bool fVerticalListView::mouseDown(long button, const fPoint& where, long) {
    if (!getEnabled() || button != fPressTracking::kPrimaryButton || transparent ||
        container == nullptr)
        return false;
    long row = -1;
    locateObject(where, nullptr, &row);
    if (row >= 0) {
        fDataContainer::fRow* clicked = container->getRow(row);
        if (clicked != nullptr)
            container->highlightRow(clicked, !clicked->isHighlighted());
    }
    return false;
}

bool fVerticalListView::mouseUp(long, const fPoint&, long) {
    return false;
}

// The bars are searched first because the group does not hold them. Whether the search goes on
// through the group's children depends on transparency, in the same way as the hit test.
bool fVerticalListView::findObject(const fObject* object) const {
    for (const fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr && bar->findObject(object))
            return true;
    }
    return transparent ? fBaseGroup::findObject(object) : fObject::findObject(object);
}

fObject* fVerticalListView::findObject(const char* name) const {
    for (const fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar == nullptr)
            continue;
        if (fObject* found = bar->findObject(name))
            return found;
    }
    return transparent ? fBaseGroup::findObject(name) : fObject::findObject(name);
}

// --- Drawing ---

void fVerticalListView::updateObjectState(fObject* object, bool withBackground) const {
    if (object == nullptr)
        return;
    // Cells are not children of the view, so they learn its state only here, just before they are
    // drawn. detachedFromWindow takes the window and the drawing context away from them again.
    object->setEnabled(getEnabled());
    object->setDrawingContext(getDrawingContext());
    object->attachedToWindow(getWindow());
    object->setWindowActivated(getWindowActivated());
    if (withBackground)
        object->setBackgroundColor(getBackgroundColor());
}

void fVerticalListView::drawHeader(const fRegion& region, bool remember,
                                   const std::vector<long>& columns,
                                   const std::vector<double>& positions) {
    // Clipping to the header keeps a button that is partly scrolled out from painting over the
    // outline or a bar. The full region is put back at the end, because the parts share the view's
    // drawing context.
    fRegion headerRegion(headerRectangle);
    headerRegion.intersectWith(&region);
    auto drawPart = [&](fObject* part) {
        updateObjectState(part, false);
        if (remember)
            part->setClippingRegion(headerRegion);
        part->drawObject(headerRegion, remember);
    };
    for (size_t slot = 0; slot < columns.size(); slot++) {
        long column = columns[slot];
        // Only columns that had header objects made for them.
        if (column == -1 || column >= headerColumnCount)
            continue;
        fBeListViewHeaderButton* button = headerButtons[column];
        fPoint size(columnWidth(column), headerHeight);
        // A button can end up narrower than its column when its maximum is smaller. The resizer is
        // placed by the button's real size further down, so the two stay side by side.
        size.setToMinimum(button->getMaximumSize());
        // The reverse of the conversion in locateObject: a column at 160 with an offset of 40 and
        // a left edge of 10 is drawn at 130.
        double x = positions[slot] - horizontalOffset + headerRectangle.left;
        button->setSize(size);
        button->setPosition(fPoint(x, headerRectangle.top));
        drawPart(button);
        if (x < 0)
            x += 1;
        fBeListViewHeaderResizer* resizer = resizers[column];
        resizer->setSize(fPoint(fResizerWidth, headerHeight));
        resizer->setPosition(fPoint(x + button->getSize().x, headerRectangle.top));
        drawPart(resizer);
    }
    getDrawingContext()->setClippingRegion(region);
}

void fVerticalListView::drawCells(const fRegion& region, bool remember,
                                  const std::vector<long>& columns,
                                  const std::vector<double>& positions) {
    long first = 0, count = 0;
    double offset = 0, rest = 0;
    getRowVisibilityInfos(first, count, offset, rest);
    long rowCount = container != nullptr ? container->getRowCount() : 0;
    for (size_t slot = 0; slot < columns.size(); slot++) {
        long column = columns[slot];
        if (column == -1)
            continue;
        // Starts above the content by the part of the first row that is scrolled out. The cells
        // are then stacked downwards at the common row height, so columns with cells of different
        // heights stay aligned.
        fPoint point(positions[slot] - horizontalOffset + contentRectangle.left,
                     contentRectangle.top - offset);
        for (long index = first; index < first + count && index < rowCount; index++) {
            fDataContainer::fRow* row = container->getRow(index);
            if (row == nullptr)
                break;
            if (fObject* cell = row->getColumn(column)) {
                fPoint size(columnWidth(column), rowHeight);
                size.setToMinimum(cell->getMaximumSize());
                // Size and position are set at every draw, and locateObject relies on the frames
                // this leaves behind. A cell whose maximum is smaller than its place shows the
                // view's background in the rest.
                cell->setSize(size);
                cell->setPosition(point);
                updateObjectState(cell, true);
                cell->drawObject(region, remember);
            }
            point.y += rowHeight;
        }
    }
    // Highlighted rows, inverted.
    fDrawingContext* context = getDrawingContext();
    // Highlighting is a second pass, after all columns are drawn. Inverted together with its first
    // cell, a row would be painted over by the later columns, and inverted once per column it
    // would flip back. The band covers the full content width, including the gaps between columns.
    for (long index = first; index < first + count && index < rowCount; index++) {
        const fDataContainer::fRow* row = container->getRow(index);
        if (row == nullptr || !row->isHighlighted())
            continue;
        fRectangle band = contentRectangle;
        band.top = contentRectangle.top + static_cast<double>(index - first) * rowHeight - offset;
        band.bottom = band.top + rowHeight - 1;
        context->invertRectangle(band);
    }
}

void fVerticalListView::drawObject(const fRegion& region, bool remember) {
    // 1. The frame inside the borders.
    fRectangle frame = getObjectFrame();
    frame.insetBy(getHorizontalBorder(), getVerticalBorder());
    // When preDrawObject refuses, nothing may be drawn and postDrawObject is not called either.
    // Any new early return after this point would break that pairing.
    if (!frame.isValid() || !preDrawObject(region, remember))
        return;
    fDrawingContext* context = getDrawingContext();
    // 2.-3. The sunken outline: dark left and top, light right and bottom.
    context->setFrontColor(kShadow);
    // The calls with one point go on from where the last line ended. The pen runs from bottom left
    // to top left and top right in the dark colour, then to bottom right and back to bottom left
    // in the light one.
    context->drawLine(frame.getLeftBottom(), frame.getLeftTop(), fDrawingContext::FrontPattern);
    context->drawLine(frame.getRightTop(), fDrawingContext::FrontPattern);
    context->setFrontColor(kLight);
    context->drawLine(frame.getRightBottom(), fDrawingContext::FrontPattern);
    context->drawLine(frame.getLeftBottom(), fDrawingContext::FrontPattern);
    frame.insetBy(1, 1);
    // 4. The line under the header.
    if (headerHeight > 0) {
        context->setFrontColor(kShadow);
        context->drawLine(frame.getLeftTop() + fPoint(0, headerHeight),
                          frame.getRightTop() + fPoint(0, headerHeight),
                          fDrawingContext::FrontPattern);
    }
    // 5.-6. The column entries, and the header.
    std::vector<long> columns;
    std::vector<double> positions;
    visibleColumns(columns, positions);
    if (headerEnabled && region.intersects(headerRectangle))
        drawHeader(region, remember, columns, positions);
    frame.top += headerHeight + 1;
    // 8.-9. The bars, which take their room from the frame.
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar == nullptr || !region.intersects(bar->getObjectFrame()))
            continue;
        if (remember)
            bar->setClippingRegion(region);
        bar->drawObject(region, remember);
    }
    if (verticalBar != nullptr)
        frame.right = verticalBar->getPosition().x - 1;
    if (horizontalBar != nullptr)
        frame.bottom = horizontalBar->getPosition().y - 1;
    // 10. The background.
    if (context->getBackgroundColor() != getBackgroundColor())
        context->setBackgroundColor(getBackgroundColor());
    // The fill uses the context's background colour, which the bars or header parts may have
    // changed while drawing, so it is compared and set just before. It has to come before the
    // cells, which would otherwise be wiped out.
    context->fillRectangle(frame, fDrawingContext::BackPattern);
    // 11.-13. The cells and the highlighted bands, clipped to what is left of the frame.
    fRegion clip(frame);
    // The first row can start above the frame and the last one end below it. This clip keeps them
    // off the header and the bars, which are already drawn.
    clip.intersectWith(&region);
    context->setClippingRegion(clip);
    drawCells(region, remember, columns, positions);
    // 14.
    postDrawObject();
}
