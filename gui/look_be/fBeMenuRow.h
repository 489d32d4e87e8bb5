// The look of a menu bar and of a menu field, which are the same over different bases: a row
// of items, each at its preferred width, packed from the left edge without gaps (those that do
// not fit lie beyond the right edge), on the menu background with a light top and left edge and
// a two-line dark bottom edge drawn over the items.
//
// Size limits, with W the widest preferred item width, S their sum and T the tallest preferred
// height (all 0 without items): minimum (W, T + 3), preferred (S, T + 3), maximum (4000, T + 3),
// the borders being 0. Layout: H = height − 1; an item of vertical weight 0 keeps its preferred
// height, others get min(H, their maximum height); vertical alignment centre offsets by
// (H − height) / 2, bottom by H − height, others by 0.
//
// Mouse: a press (handled unless disabled, keyboard control off either way) closes the open
// menu; a release closes it too unless click-to-open is on, which instead clears keyboard
// control and the active mouse button and leaves the menu open; a release is always handled.
#pragma once

#include <algorithm>

#include "fBaseGroup.h"
#include "fBeLook.h"
#include "fBeMenuLook.h"
#include "fDrawingContext.h"

template <class Base> class fBeMenuRow : public Base {
public:
    fBeMenuRow() { fBeMenuRow::initializeObject(); }
    explicit fBeMenuRow(fClassInfo::fClassInfoDummy2 tag) : Base(tag) {}

    // Borders 0, then the size limits.
    virtual void initializeObject() {
        Base::setBorders(0.0);
        fBeMenuRow::recalculateSizeLimits();
    }
    virtual void calculateColors() { fBeMenuLook::calculateColors(*this, &shadow, &light, &dark); }

    void recalculateSizeLimits() override {
        fPoint widest, sum;
        for (unsigned long index = 0; fObject* item = Base::getObject(index); index++) {
            const fPoint preferred = item->getPreferredSize();
            widest.x = std::max(widest.x, preferred.x);
            widest.y = std::max(widest.y, preferred.y);
            sum.x += preferred.x;
        }
        const double height = widest.y + kEdgeHeight;
        Base::setMinimumSize(fPoint(widest.x, height));
        Base::setPreferredSize(fPoint(sum.x, height));
        Base::setMaximumSize(fPoint(kLargestWidth, height));
    }

    void setSize(const fPoint& size) override {
        fObject::setSize(size);
        const double available = size.y - 1;
        const fPoint origin = Base::getPosition();
        double x = 0;
        for (unsigned long index = 0; fObject* item = Base::getObject(index); index++) {
            const fPoint preferred = item->getPreferredSize();
            const double height = item->getVerticalWeight() == 0
                                      ? preferred.y
                                      : std::min(available, item->getMaximumSize().y);
            double offset = 0;
            if (item->getVerticalAlignment() == fObject::AlignVerticalCenter)
                offset = (available - height) / 2;
            else if (item->getVerticalAlignment() == fObject::AlignBottom)
                offset = available - height;
            item->setSize(fPoint(preferred.x, height));
            item->setPosition(origin + fPoint(x, offset));
            x += preferred.x;
        }
    }

    bool mouseDown(long, const fPoint&, long) override {
        Base::setKeyboardControl(false);
        if (!Base::getEnabled())
            return false;
        Base::setHighlightedItem(nullptr);
        return true;
    }

    bool mouseUp(long, const fPoint&, long) override {
        if (!Base::getClickToOpen()) {
            Base::setHighlightedItem(nullptr);
        } else {
            Base::setKeyboardControl(false);
            Base::setActiveMouseButton(0);
        }
        return true;
    }

    void drawObject(const fRegion& region, bool clip) override {
        fRectangle frame;
        // 1. to 3. The frame, the colours, the context's background.
        frame = Base::getObjectFrame();
        frame.insetBy(Base::getHorizontalBorder(), Base::getVerticalBorder());
        if (!frame.isValid() || !Base::preDrawObject(region, clip))
            return;
        calculateColors();
        fDrawingContext& context = *Base::getDrawingContext();
        if (context.getBackgroundColor() != Base::getBackgroundColor())
            context.setBackgroundColor(Base::getBackgroundColor());
        // 4., 5. The background and the items.
        context.fillRectangle(frame, fDrawingContext::BackPattern);
        fBaseGroup::drawObject(region, clip);
        // 6. to 8. The edges, over the items.
        constexpr uint64 solid = fDrawingContext::FrontPattern;
        context.setFrontColor(shadow);
        context.drawLine(frame.getLeftBottom(), frame.getRightBottom(), solid);
        context.setFrontColor(light);
        context.drawLine(fPoint(frame.left, frame.bottom - 2), frame.getLeftTop(), solid);
        context.drawLine(frame.getRightTop(), solid);
        context.setFrontColor(dark);
        context.drawLine(fPoint(frame.left + 1, frame.bottom - 1),
                         fPoint(frame.right, frame.bottom - 1), solid);
        Base::postDrawObject();
    }

    fColor getShadowColor() const { return shadow; }
    fColor getLightColor() const { return light; }
    fColor getDarkColor() const { return dark; }

private:
    static constexpr double kEdgeHeight = 3;
    static constexpr double kLargestWidth = 4000;

    fColor shadow{255, 255, 255, 255};
    fColor light{255, 255, 255, 255};
    fColor dark{255, 255, 255, 255};
};
