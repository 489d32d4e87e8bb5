// Where submenus open.
#include "fMenuPlacement.h"

#include <algorithm>

namespace fMenuPlacement {

namespace {

// The bar item's menu lands 2 beyond the screen's right edge; the pop-up item's overlaps its
// window's left edge by 2.
constexpr double kRightOverhang = 2;
// An item window at x 500 with a menu 200 wide puts the menu at 302, so it ends at 502.
constexpr double kLeftOverlap = 2;

} // namespace

fPoint below(fPoint start, const fPoint& size, const fRectangle& screen, double windowTop) {
    // Screen right 800 and end.x 820 shift the menu left by 18, so it ends at 802.
    const fPoint end = start + size;
    if (end.x > screen.right)
        start.x -= end.x - screen.right - kRightOverhang;
    start.x = std::max(start.x, screen.left);
    if (end.y > screen.bottom) {
        // Negative here, so adding it moves the menu up: bottom 600 and end.y 650 give -50.
        const double overflow = screen.bottom - end.y;
        if (overflow > windowTop - size.y)
            start.y += overflow;
        else
            start.y = std::max(windowTop - size.y + 1, screen.top);
    }
    return start;
}

fPoint beside(fPoint start, const fPoint& size, const fRectangle& screen, double windowLeft) {
    const fPoint end = start + size;
    if (end.y > screen.bottom)
        start.y -= end.y - screen.bottom;
    // Clamped after the shift, so a menu taller than the screen shows its top and runs off the
    // bottom.
    start.y = std::max(start.y, screen.top);
    if (end.x > screen.right) {
        const double overflow = screen.right - end.x;
        if (overflow > windowLeft - size.x)
            start.x += overflow;
        else
            start.x = std::max(windowLeft - size.x + kLeftOverlap, screen.left);
    }
    return start;
}

} // namespace fMenuPlacement
