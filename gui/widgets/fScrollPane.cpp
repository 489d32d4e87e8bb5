// The scroll pane.
#include "fScrollPane.h"

#include <cmath>

#include "BMessage.h"
#include "fDrawingContext.h"
#include "fEventRoute.h"
#include "fFactory.h"
#include "fScrollBar.h"
#include "fWidgetCodes.h"
#include "fWidgetDrawing.h"

namespace {

// Two scroll bars and one child are laid out, drawn and kept in step through a shared scroll
// offset. The bar thicknesses stored by recalculateSizeLimits feed setSize, the hit test and the
// drawing, so the limits have to be computed before the first layout. A bar's value change comes
// back as a message that updates the offset, and childPosition turns the offset into the child's
// place. State changes such as enabling or attaching go to the pane first, then the bars, then the
// child. Either bar may be null, and so may the child.
constexpr double kSmallJump = 10;
constexpr fColor kEdge{152, 152, 152, 255};

std::unique_ptr<fScrollBar> makeBar(const char* name) {
    fClassInfo* made = fFactory::getFactory()->createInstance(name);
    auto* bar = dynamic_cast<fScrollBar*>(made);
    // The factory may return an object of some other class; it is deleted here and the caller gets
    // a null bar. Deleting null, when nothing was made, does no harm.
    if (bar == nullptr)
        delete made;
    return std::unique_ptr<fScrollBar>(bar);
}

} // namespace

fScrollPane::fScrollPane()
    : horizontalBar(makeBar("HorizontalScrollBar")), verticalBar(makeBar("VerticalScrollBar")) {
    for (auto [bar, action] : {std::pair{horizontalBar.get(), kHorizontalValue},
                               std::pair{verticalBar.get(), kVerticalValue}}) {
        if (bar == nullptr)
            continue;
        bar->setBorders(0.0);
        // A pane that gets no route object leaves the bar without one.
        auto* route =
            dynamic_cast<fEventRoute*>(fFactory::getFactory()->createInstance("EventRoute"));
        if (route != nullptr) {
            route->setEvent(fEvents::ScrollValueChanged);
            // The action arrives as the code in messageReceived, which is how the pane tells the
            // two bars apart.
            route->setAction(action);
            route->setTargetPointer(this);
            bar->addEventRoute(route);
        }
        bar->setSmallJump(kSmallJump);
    }
    // Fills barSizes from the new bars, which setSize needs. The class is named because a virtual
    // call in a constructor would not reach a derived class anyway.
    fScrollPane::recalculateSizeLimits();
}

fScrollPane::fScrollPane(fClassInfoDummy1) : fScrollPane(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

// The prototype is built without bars, one reason why the methods test each bar for null.
fScrollPane::fScrollPane(fClassInfoDummy2 tag) : fContainer(tag) {}

fScrollPane::~fScrollPane() {
    // Reset by hand to fix the order: members would otherwise go in reverse order of declaration,
    // the vertical bar first.
    horizontalBar.reset();
    verticalBar.reset();
}

// The action cannot end the loop early, so the searches and the hit test, which return at the
// first match, write the loop out themselves.
template <class Action> void fScrollPane::forEachBar(Action action) const {
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr)
            action(*bar);
    }
}

fRectangle fScrollPane::viewportArea() const {
    fRectangle area = getObjectFrame();
    area.insetBy(1, 1);
    area.right -= barSizes.x;
    area.bottom -= barSizes.y;
    return area;
}

fPoint fScrollPane::childPosition() const {
    // The offset is subtracted, so scrolling forward moves the child left or up: with the pane at
    // x 20, a border of 2 and an offset of 50, the child starts at x −28.
    return getPosition() + fPoint(getHorizontalBorder(), getVerticalBorder()) - scrollOffset;
}

// --- Layout ---

void fScrollPane::recalculateSizeLimits() {
    // Each bar gives the limits along its own length, while its thickness goes into the other axis
    // of barSizes. With minimum sizes of 60 by 15 for the horizontal bar and 15 by 60 for the
    // vertical one, the pane's minimum is 75 by 75.
    fPoint minimum, preferred, maximum;
    // 1. and 2. The bars' extents along their length, and their thickness.
    if (horizontalBar) {
        minimum.x = horizontalBar->getMinimumSize().x;
        preferred.x = horizontalBar->getPreferredSize().x;
        maximum.x = horizontalBar->getMaximumSize().x;
        barSizes.y = horizontalBar->getMinimumSize().y;
    }
    if (verticalBar) {
        minimum.y = verticalBar->getMinimumSize().y;
        preferred.y = verticalBar->getPreferredSize().y;
        maximum.y = verticalBar->getMaximumSize().y;
        barSizes.x = verticalBar->getMinimumSize().x;
    }
    // 3. Plus the room the bars take.
    setMinimumSize(minimum + barSizes);
    setPreferredSize(preferred + barSizes);
    setMaximumSize(maximum + barSizes);
}

void fScrollPane::setSize(const fPoint& newSize) {
    // 1. Its own size.
    fObject::setSize(newSize);
    const fPoint borders(getHorizontalBorder(), getVerticalBorder());
    // Uses getSize rather than newSize, so the layout follows the size that fObject actually
    // stored.
    const fPoint inner = getSize() - borders * 2;
    fObject* child = getObject();
    // 2. and 3. The bars along the bottom and the right, overlapping in the corner.
    if (horizontalBar) {
        // With an inner size of 200 by 100 and bars 15 thick, the horizontal bar is 186 by 15 at y
        // 85, the vertical bar 15 by 86 at x 185, and the viewport 184 by 84.
        horizontalBar->setSize(fPoint(inner.x - barSizes.x + 1, barSizes.y));
        horizontalBar->setPosition(getPosition() + borders + fPoint(0, inner.y - barSizes.y));
        if (child != nullptr)
            horizontalBar->setMaximum(child->getPreferredSize().x);
    }
    if (verticalBar) {
        verticalBar->setSize(fPoint(barSizes.x, inner.y - barSizes.y + 1));
        verticalBar->setPosition(getPosition() + borders + fPoint(inner.x - barSizes.x, 0));
        if (child != nullptr)
            verticalBar->setMaximum(child->getPreferredSize().y);
    }
    // 4. and 5. The viewport; the rest needs a child.
    const fPoint viewport = inner - barSizes - fPoint(1, 1);
    // Without a child the bars are placed but keep their earlier range and visible part.
    if (child == nullptr)
        return;
    // 6. The bars show the viewport's part of the child.
    if (horizontalBar) {
        // Comes after setMaximum, because the bar cuts the visible part down to its range and an
        // old, smaller maximum would cut it too far. For a child 500 wide in a viewport of 184 the
        // knob runs from 0 to 316. If the pane grows and the knob lies beyond the new end, the bar
        // moves it and raises 'fSVC', which the route sends to messageReceived.
        horizontalBar->setVisible(viewport.x);
        // A page click thus moves the child by one full viewport.
        horizontalBar->setBigJump(viewport.x);
    }
    if (verticalBar) {
        verticalBar->setVisible(viewport.y);
        verticalBar->setBigJump(viewport.y);
    }
    // 7. The child at its preferred size, moved by the offset.
    child->setSize(child->getPreferredSize());
    child->setPosition(childPosition());
}

void fScrollPane::setPosition(const fPoint& point) {
    const fPoint old = getPosition();
    fContainer::setPosition(point);
    // The bars move by the distance the pane really moved, which keeps their layout without
    // running setSize again.
    const fPoint offset = getPosition() - old;
    forEachBar([&](fScrollBar& bar) { bar.setPosition(bar.getPosition() + offset); });
}

// --- Passed on to the bars and the child ---

void fScrollPane::setEnabled(bool on) {
    fObject::setEnabled(on);
    forEachBar([&](fScrollBar& bar) { bar.setEnabled(on); });
    if (fObject* child = getObject())
        child->setEnabled(on);
}

bool fScrollPane::setWindowActivated(bool activated) {
    // A false result from fObject ends the call here, and neither the bars nor the child are told.
    if (!fObject::setWindowActivated(activated))
        return false;
    forEachBar([&](fScrollBar& bar) { bar.setWindowActivated(activated); });
    if (fObject* child = getObject())
        child->setWindowActivated(activated);
    return true;
}

void fScrollPane::setDrawingContext(fDrawingContext* context) {
    fObject::setDrawingContext(context);
    forEachBar([&](fScrollBar& bar) { bar.setDrawingContext(context); });
    if (fObject* child = getObject())
        child->setDrawingContext(context);
}

void fScrollPane::attachedToWindow(fWindow* window) {
    fObject::attachedToWindow(window);
    forEachBar([&](fScrollBar& bar) { bar.attachedToWindow(window); });
    if (fObject* child = getObject())
        child->attachedToWindow(window);
}

void fScrollPane::detachedFromWindow() {
    fObject::detachedFromWindow();
    forEachBar([&](fScrollBar& bar) { bar.detachedFromWindow(); });
    if (fObject* child = getObject())
        child->detachedFromWindow();
}

void fScrollPane::mouseMoved(const fPoint& where) {
    fObject::mouseMoved(where);
    // Passed on without a hit test, so a bar whose knob is being dragged still follows the pointer
    // outside its frame.
    forEachBar([&](fScrollBar& bar) { bar.mouseMoved(where); });
    if (fObject* child = getObject())
        child->mouseMoved(where);
}

fObject* fScrollPane::containsPoint(const fPoint& point) const {
    if (!fWidgetDrawing::innerFrame(*this).contains(point))
        return nullptr;
    // The horizontal bar is asked first and so wins where the two overlap in the corner.
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar == nullptr)
            continue;
        if (fObject* hit = bar->containsPoint(point))
            return hit;
    }
    // The child's area ends one row above the viewport's bottom.
    fRectangle childArea = viewportArea();
    childArea.bottom -= 1;
    // The child's own frame can reach far beyond the viewport; testing the area first keeps its
    // scrolled-out parts from taking hits.
    if (fObject* child = getObject(); child != nullptr && childArea.contains(point)) {
        if (fObject* hit = child->containsPoint(point))
            return hit;
    }
    // No bar or child took the point, so the pane itself is the hit. The cast is needed because
    // this const method returns a non-const pointer.
    return const_cast<fScrollPane*>(this);
}

bool fScrollPane::findObject(const fObject* object) const {
    if (fObject::findObject(object))
        return true;
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar != nullptr && bar->findObject(object))
            return true;
    }
    fObject* child = getObject();
    return child != nullptr && child->findObject(object);
}

fObject* fScrollPane::findObject(const char* name) const {
    if (fObject* found = fObject::findObject(name))
        return found;
    for (fScrollBar* bar : {horizontalBar.get(), verticalBar.get()}) {
        if (bar == nullptr)
            continue;
        if (fObject* found = bar->findObject(name))
            return found;
    }
    fObject* child = getObject();
    return child != nullptr ? child->findObject(name) : nullptr;
}

// --- Scrolling ---

void fScrollPane::messageReceived(unsigned long code, BMessage* message) {
    if (code != kHorizontalValue && code != kVerticalValue)
        return;
    // 1. Only a finite "fValue" moves anything.
    double value = 0;
    // The null test comes first, so FindDouble is never called without a message. A rejected value
    // leaves the offset and the child as they were.
    if (message == nullptr || message->FindDouble(fFields::Value, &value) != B_OK ||
        !std::isfinite(value))
        return;
    // 2. The offset along the bar's axis.
    if (code == kHorizontalValue)
        scrollOffset.x = value;
    else
        scrollOffset.y = value;
    // 3. The child moves; only the viewport is drawn again.
    fObject* child = getObject();
    if (child == nullptr)
        return;
    child->setPosition(childPosition());
    redraw(viewportArea());
}

// --- Drawing ---

void fScrollPane::drawObject(const fRegion& region, bool remember) {
    // 1.
    const fRectangle inner = fWidgetDrawing::innerFrame(*this);
    // The frame is tested before preDrawObject, so this early return leaves no started drawing
    // without its postDrawObject.
    if (!inner.isValid() || !preDrawObject(region, remember))
        return;
    fDrawingContext& context = *getDrawingContext();
    // 2.
    fWidgetDrawing::useBackgroundColor(context, *this);
    // 3. The background, by the fill rule.
    if (fWidgetDrawing::fillsBackground(*this, remember)) {
        fRectangle background = inner;
        background.insetBy(2, 2);
        context.fillRectangle(background, fDrawingContext::BackPattern);
    }
    // 4. The bars that meet the region.
    forEachBar([&](fScrollBar& bar) {
        if (!region.intersects(bar.getObjectFrame()))
            return;
        // Set before the bar draws, and only with remember, so that an ordinary pass leaves the
        // bar's stored clip alone.
        if (remember)
            bar.setClippingRegion(region);
        bar.drawObject(region, remember);
    });
    // 5. The grey edge along the left and the top.
    context.setFrontColor(kEdge);
    context.drawLine(inner.getLeftBottom(), inner.getLeftTop(), fDrawingContext::FrontPattern);
    // Gives only an end point: the line goes on from the top-left corner where the previous one
    // ended.
    context.drawLine(inner.getRightTop(), fDrawingContext::FrontPattern);
    // 6. The viewport, always cleared.
    const fRectangle viewport(inner.left + 1, inner.top + 1, inner.right - barSizes.x,
                              inner.bottom - barSizes.y);
    // Cleared whatever the fill rule said, since a child that has moved or is smaller than the
    // viewport would leave old pixels beside it.
    context.fillRectangle(viewport, fDrawingContext::BackPattern);
    // 7. The child, clipped to the viewport for good (it keeps the clip as it draws with
    // remember set).
    fObject* child = getObject();
    if (child != nullptr && region.intersects(child->getObjectFrame())) {
        fRegion clip(viewport);
        // Narrowed to the part being redrawn as well, so the child paints neither over the bars
        // and the edge nor outside the region.
        clip.intersectWith(&region);
        context.setClippingRegion(clip);
        child->setClippingRegion(clip);
        child->drawObject(clip, true);
        // The child's clip is taken off the context before the drawing is finished. The cast gives
        // the null pointer the region type.
        context.setClippingRegion(static_cast<const fRegion*>(nullptr));
    }
    // 8.
    postDrawObject();
}
