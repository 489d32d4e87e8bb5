// The tab group of the look.
#include "fBeTabGroup.h"

#include <algorithm>

#include "TabRowLayout.h"
#include "fDrawingContext.h"
#include "fTabItem.h"

namespace {

// Nothing here reads the pointer; initialising it is what creates the prototype of the class.
[[maybe_unused]] fClassInfo* const GlobalfBeTabGroup = makePrototype<fBeTabGroup>();

constexpr fPoint kMaximumSize{4000, 4000};
// The page border's room around the pages and below the tabs: 4 and 8 (12 in all) each way.
constexpr fPoint kBorderRoom{12, 12};
// Across, the shrink of 8 is 4 on either side. Downwards, 6 lie above the page and 2 below it,
// where the two shade lines run.
constexpr fPoint kPageOffset{4, 6};
constexpr fPoint kPageShrink{8, 8};
constexpr fColor kInnerShade{176, 176, 176, 255};
constexpr fColor kOuterShade{96, 96, 96, 255};

constexpr uint64 kSolid = fDrawingContext::FrontPattern;

// An object's size along each axis: its minimum where it grows, else its preferred size.
fPoint weightedSize(const fObject& object, bool preferred) {
    // With preferred set, the weights play no part. Otherwise each axis is decided on its own, so
    // an object that grows only across gives its minimum width and its preferred height.
    if (preferred)
        return object.getPreferredSize();
    return fPoint(
        object.getHorizontalWeight() != 0 ? object.getMinimumSize().x : object.getPreferredSize().x,
        object.getVerticalWeight() != 0 ? object.getMinimumSize().y : object.getPreferredSize().y);
}

} // namespace

fBeTabGroup::fBeTabGroup() {
    // tabOverlap already has its value here, as member initialisers run before the constructor's
    // body.
    fTabGroup::setSpacing(0);
    fObject::recalculateSizeLimits();
}

fBeTabGroup::~fBeTabGroup() = default;

// Tabs 60, 70 and 80 wide overlap twice, which makes 210 − 2 × 13 = 184. With a widest page of 150
// the row decides, and the content is 184 + 12 = 196 wide.
fPoint fBeTabGroup::contentSize(bool preferred) const {
    // 1. The tab row's width and height, the largest page.
    double row = 0;
    double tabHeight = 0;
    fPoint pages;
    unsigned long count = 0;
    // The first null tab ends the loop, leaving the number of tabs in count for the overlap below.
    // The cast there comes before the subtraction because count is unsigned.
    for (; fTabItem* tab = getTabItem(count); count++) {
        const fPoint size = weightedSize(*tab, preferred);
        row += size.x;
        tabHeight = std::max(tabHeight, size.y);
        // A tab without a page still counts for the row.
        if (const fObject* page = tab->getObject()) {
            const fPoint pageSize = weightedSize(*page, preferred);
            pages = fPoint(std::max(pages.x, pageSize.x), std::max(pages.y, pageSize.y));
        }
    }
    // 2. and 3. Overlapped, at least as wide as the widest page, with the border's room.
    fPoint size(row - (static_cast<double>(count) - 1) * tabOverlap, tabHeight + pages.y);
    size.x = std::max(size.x, pages.x);
    return size + kBorderRoom;
}

void fBeTabGroup::calculateMinimumSize() {
    setMinimumSize(contentSize(false));
}

void fBeTabGroup::calculatePreferredSize() {
    setPreferredSize(contentSize(true));
}

void fBeTabGroup::calculateMaximumSize() {
    setMaximumSize(kMaximumSize);
}

// The new size has to be stored first, since the row and the page are laid out from getSize(). The
// limits are collected in tab order, so row.widths and row.offsets go by the tab's index. Without
// tabs there is neither row nor page to place.
void fBeTabGroup::setSize(const fPoint& newSize) {
    fObject::setSize(newSize);
    std::vector<tab_row::TabLimits> limits;
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++)
        limits.push_back({tab->getMinimumSize(), tab->getPreferredSize(), tab->getMaximumSize(),
                          tab->getHorizontalWeight(), tab->getVerticalWeight()});
    if (limits.empty())
        return;
    const fPoint border(getHorizontalBorder(), getVerticalBorder());
    const tab_row::TabRow row =
        tab_row::layOut(limits, getSize() - border * 2, getSpacing(), tabOverlap);
    for (unsigned long index = 0; fTabItem* tab = getTabItem(index); index++) {
        tab->setSize(fPoint(row.widths[index], row.height));
        tab->setPosition(getPosition() + border + fPoint(row.offsets[index], 0));
    }
    // Comes last because the page starts below the row, whose height is known only now.
    placePage(row.height);
}

void fBeTabGroup::placePage(double tabHeight) {
    fObject* page = activeItem != nullptr ? activeItem->getObject() : nullptr;
    if (page == nullptr)
        return;
    const fPoint border(getHorizontalBorder(), getVerticalBorder());
    fPoint origin = getPosition() + border + fPoint(kPageOffset.x, tabHeight + kPageOffset.y);
    // In a group of 300 × 200 without borders and with a row 20 high, the page's corner is at (4,
    // 26) and its space is 292 × 172. It ends at 296 and 198, leaving 4 on the right and 2 at the
    // bottom.
    fPoint space = getSize() - border * 2 - fPoint(kPageShrink.x, tabHeight + kPageShrink.y);
    const fPoint wanted(
        page->getHorizontalWeight() != 0 ? page->getMaximumSize().x : page->getPreferredSize().x,
        page->getVerticalWeight() != 0 ? page->getMaximumSize().y : page->getPreferredSize().y);
    // A smaller page is aligned in the space: 1 centres it, 2 puts it at the far end.
    auto align = [](double& start, double& extent, double want, int alignment) {
        // A page that wants at least the whole space gets exactly the space, whatever its
        // alignment. With an extent of 292 and a want of 100, alignment 1 moves the start by 96
        // and 2 by 192; other values leave it at the near end.
        if (want >= extent)
            return;
        if (alignment == 1)
            start += (extent - want) / 2;
        else if (alignment == 2)
            start += extent - want;
        // Set after the shift, which needs the full extent.
        extent = want;
    };
    align(origin.x, space.x, wanted.x, page->getHorizontalAlignment());
    align(origin.y, space.y, wanted.y, page->getVerticalAlignment());
    page->setSize(space);
    page->setPosition(origin);
}

void fBeTabGroup::drawObject(const fRegion& region, bool clip) {
    // 1. The frame inset by the borders, or nothing.
    fRectangle f = getObjectFrame();
    f.insetBy(getHorizontalBorder(), getVerticalBorder());
    if (!f.isValid() || !preDrawObject(region, clip))
        return;
    // 2. The background, the tabs and the active page.
    fTabGroup::drawObject(region, clip);
    fDrawingContext& context = *getDrawingContext();
    // Set again because the tabs and the page have drawn in the meantime.
    context.setClippingRegion(region);
    // 4. to 7. The page border, when there are tabs.
    if (fTabItem* first = getTabItem(0)) {
        fTabItem* last = first;
        for (unsigned long index = 1; fTabItem* tab = getTabItem(index); index++)
            last = tab;
        // The bottom pixel row of the tabs. The first tab's height serves for the whole row, as
        // setSize() gives every tab the same one.
        const double y = f.top + first->getSize().y - 1;
        const double rowEnd = last->getObjectFrame().right;
        context.setFrontColor(fColor::White);
        // Carries the tabs' bottom line on to the right where the row ends early, starting 2
        // pixels inside the last tab.
        if (rowEnd < f.right)
            context.drawLine(fPoint(rowEnd - 2, y), fPoint(f.right - 2, y), kSolid);
        context.drawLine(fPoint(f.left, y), fPoint(f.left, f.bottom), kSolid);
        context.setFrontColor(kInnerShade);
        context.drawLine(fPoint(f.left + 1, f.bottom - 1), fPoint(f.right - 1, f.bottom - 1),
                         kSolid);
        // Continues upwards from the pen position at the end of the bottom line, so the two calls
        // must stay together; the outer shade below is drawn the same way.
        context.drawLine(fPoint(f.right - 1, y), kSolid);
        context.setFrontColor(kOuterShade);
        context.drawLine(fPoint(f.left + 1, f.bottom), fPoint(f.right, f.bottom), kSolid);
        context.drawLine(fPoint(f.right, y), kSolid);
    }
    // 8. The pass ends.
    postDrawObject();
}
