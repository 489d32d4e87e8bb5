// The body of a pop-up menu in the look.
#include "fBeVerticalMenuGroup.h"

#include <algorithm>

#include "fBeMenuLook.h"
#include "fDrawingContext.h"
#include "fMenu.h"
#include "fMenuItem.h"

namespace {

// Lays out and paints a menu body from what its items report about their parts.
// recalculateSizeLimits measures the columns and fixes the size, and setSize then hands the stored
// widths to the items, so measuring has to come first. drawObject works out the colours, then
// paints background, items and bevel in that order.
[[maybe_unused]] fClassInfo* const GlobalfBeVerticalMenuGroup =
    makePrototype<fBeVerticalMenuGroup>();

constexpr const char* kBodyName = "fBeVerticalMenuGroup";
// One unit of frame on each side.
constexpr double kFrame = 1;

} // namespace

fBeVerticalMenuGroup::fBeVerticalMenuGroup() {
    setName(kBodyName);
    fBaseGroup::setBorders(0.0);
}

fBeVerticalMenuGroup::~fBeVerticalMenuGroup() = default;

void fBeVerticalMenuGroup::calculateColors() {
    fBeMenuLook::calculateColors(*this, &shadow, &light, &dark);
}

void fBeVerticalMenuGroup::recalculateSizeLimits() {
    // Measured afresh on each run, so a column can also shrink; a side column that is not
    // displayed stays at 0.
    leftColumn = centerColumn = rightColumn = 0;
    double height = 0;
    forEachMenuItem(*this, [&](fMenuItem& item) {
        centerColumn = std::max(centerColumn, item.getCenterPartSize().x);
        if (getDisplayCheckMark())
            leftColumn = std::max(leftColumn, item.getLeftPartSize().x);
        if (getDisplayShortcut())
            rightColumn = std::max(rightColumn, item.getRightPartSize().x);
        height += item.getPreferredSize().y;
    });
    // Columns of 10, 60 and 20 with two items 15 high give (10 + 60 + 20 + 2, 30 + 2) = (92, 32).
    const fPoint size(leftColumn + centerColumn + rightColumn + 2 * kFrame, height + 2 * kFrame);
    setMinimumSize(size);
    setPreferredSize(size);
    setMaximumSize(size);
}

void fBeVerticalMenuGroup::setSize(const fPoint& size) {
    fObject::setSize(size);
    double y = kFrame;
    const fPoint position = getPosition();
    forEachMenuItem(*this, [&](fMenuItem& item) {
        const fPoint preferred = item.getPreferredSize();
        item.setLeftPartWidth(leftColumn);
        item.setCenterPartWidth(size.x - leftColumn - rightColumn);
        item.setRightPartWidth(rightColumn);
        item.setLeftPartPosition(getHorizontalBorder());
        item.setCenterPartPosition(getHorizontalBorder() + leftColumn);
        item.setSize(fPoint(size.x - 2 * kFrame, preferred.y));
        // Items are placed in the coordinates of the body's own position, so that is added in: the
        // first lies at position + (1, 1), the second, below one 15 high, at position + (1, 16).
        item.setPosition(position + fPoint(kFrame, y));
        y += preferred.y;
    });
}

bool fBeVerticalMenuGroup::keyDown(const char* bytes, long length) {
    if (fMenu* parent = getParentMenu())
        parent->keyDown(bytes, length);
    return true;
}

void fBeVerticalMenuGroup::drawObject(const fRegion& region, bool clip) {
    fRectangle frame;
    if (!fBeLook::beginDrawing(*this, region, clip, frame))
        return;
    // The colour fields hold plain white until this has run.
    calculateColors();
    fBeMenuLook::fillMenuBackground(*this, frame);
    fDrawingContext& context = *getDrawingContext();
    fBaseGroup::drawObject(region, clip);
    // The frame, over the outermost ring the items leave free.
    constexpr uint64 solid = fDrawingContext::FrontPattern;
    context.setFrontColor(light);
    // Each later line goes on from the end of the one before, so the order of the calls matters:
    // up the left, along the top, down the right and back along the bottom.
    context.drawLine(fPoint(frame.left, frame.bottom - 1), frame.getLeftTop(), solid);
    context.drawLine(frame.getRightTop(), solid);
    context.setFrontColor(shadow);
    context.drawLine(frame.getRightBottom(), solid);
    context.drawLine(fPoint(frame.left + 1, frame.bottom), solid);
    postDrawObject();
}
