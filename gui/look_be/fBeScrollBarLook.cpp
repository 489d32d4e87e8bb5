// What the look's two scroll bars share.
#include "fBeScrollBarLook.h"

#include "fBeLook.h"
#include "fDrawingContext.h"
#include "fFont.h"

namespace {

using Axis = fBeScrollBarLook::Axis;

constexpr uint64 kSolid = fDrawingContext::FrontPattern;
constexpr double kThickness = 15;
constexpr double kMaximumLength = 4000;
// The room beside the knob the two bars keep along their length.
constexpr double kHorizontalExtra = 32;
// With a minimum knob of 15, a horizontal bar is at least 32 + 15 = 47 long and a vertical one 33
// + 15 = 48.
constexpr double kVerticalExtra = 33;
// Compared with the knob style in the platform's settings; a style that is neither 1 nor 2 leaves
// the knob without marks.
constexpr int32 kSquareMarks = 1;
constexpr int32 kLineMarks = 2;

constexpr fColor kFrame{152, 152, 152, 255};
constexpr fColor kActiveTrack{200, 200, 200, 255};
constexpr fColor kInactiveTrack{245, 245, 245, 255};
constexpr fColor kTrackShade{184, 184, 184, 255};
constexpr fColor kTrackLight{222, 219, 222, 255};
constexpr fColor kKnobLeading{152, 152, 152, 255};
constexpr fColor kKnobTrailing{96, 96, 96, 255};
constexpr fColor kKnobShade{184, 184, 184, 255};
constexpr fColor kDisabledMarkShade{200, 200, 200, 255};

bool isActive(const fScrollBar& bar) {
    return bar.getEnabled() && bar.getWindowActivated();
}

void line(fDrawingContext& context, fPoint from, fPoint to) {
    context.drawLine(from, to, kSolid);
}

// The second segment starts at the pen position the first one left, so nothing may draw or move
// the pen between the two calls.
void line(fDrawingContext& context, fPoint from, fPoint via, fPoint to) {
    context.drawLine(from, via, kSolid);
    context.drawLine(to, kSolid);
}

// Takes the track already moved to the bar's position and inset by draw(). The two shade lines
// stop one pixel short of the long edge that gets the light line. For a horizontal t = (0, 0, 99,
// 12) they run (0, 11), (0, 0), (99, 0) and (1, 11), (1, 1), (99, 1), and the light line follows
// along y = 12.
void shadeTrack(fDrawingContext& context, const fRectangle& t, Axis axis) {
    context.setFrontColor(kTrackShade);
    if (axis == Axis::Horizontal) {
        line(context, {t.left, t.bottom - 1}, {t.left, t.top}, {t.right, t.top});
        line(context, {t.left + 1, t.bottom - 1}, {t.left + 1, t.top + 1}, {t.right, t.top + 1});
        context.setFrontColor(kTrackLight);
        line(context, {t.left, t.bottom}, {t.right, t.bottom});
        return;
    }
    line(context, {t.left, t.bottom}, {t.left, t.top}, {t.right - 1, t.top});
    line(context, {t.left + 1, t.bottom}, {t.left + 1, t.top + 1}, {t.right - 1, t.top + 1});
    context.setFrontColor(kTrackLight);
    line(context, {t.right, t.top}, {t.right, t.bottom});
}

// Works from the outside in: k is a copy, and each edge drawn is cut off it so that the next step
// lands just inside. An inactive knob gets no face, so the track stays visible within its edges.
void drawKnob(fScrollBar& bar, fDrawingContext& context, fRectangle k, Axis axis) {
    const bool active = isActive(bar);
    const bool horizontal = axis == Axis::Horizontal;
    // 1. The face.
    if (active)
        context.fillRectangle(k, fDrawingContext::BackPattern);
    // 2. and 3. The leading and the trailing edge, each taken off the knob.
    context.setFrontColor(kKnobLeading);
    if (horizontal) {
        line(context, {k.left, k.bottom}, {k.left, k.top});
        k.left += 1;
    } else {
        line(context, {k.left, k.top}, {k.right, k.top});
        k.top += 1;
    }
    // An inactive knob is not shortened here, so its bevel reaches one pixel further along the bar
    // than that of an active one.
    if (active) {
        context.setFrontColor(kKnobTrailing);
        if (horizontal) {
            line(context, {k.right, k.bottom}, {k.right, k.top});
            k.right -= 1;
        } else {
            line(context, {k.left, k.bottom}, {k.right, k.bottom});
            k.bottom -= 1;
        }
    }
    // 4. and 5. The bevel.
    context.setFrontColor(fColor::White);
    // The shade is drawn after the white and so takes the top right pixel, which both lines touch.
    line(context, {k.right, k.top}, {k.left, k.top}, {k.left, k.bottom - 2});
    context.setFrontColor(kKnobShade);
    line(context, {k.left, k.bottom}, {k.right, k.bottom}, {k.right, k.top});
    // 6. The grip marks, from the middle of the knob's leading cross edge.
    if (bar.getKnobAtMinimum())
        return;
    // The subtraction evens out the trailing edge that only an active knob loses. A horizontal
    // knob from x = 10 to 50 now starts at 11 and ends at 49 when active, at 50 when not; with 1
    // taken off the latter, both give the same length and centre, and the marks stay put when the
    // activation changes.
    const double length = (horizontal ? k.getWidth() : k.getHeight()) - (active ? 0 : 1);
    const fPoint centre =
        horizontal ? fPoint(k.left + length / 2, k.top) : fPoint(k.left, k.top + length / 2);
    const int32 style = fBeScrollBarLook::settings().knob;
    auto along = [&](double distance) {
        return centre + (horizontal ? fPoint(distance, 0) : fPoint(0, distance));
    };
    // The limits are exclusive: a length of 14 gets no square, 15 to 28 one, and anything longer
    // three. Three squares of 5 at a distance of 7 cover 19 pixels; three line marks of 3 at a
    // distance of 4 cover 11.
    if (style == kSquareMarks) {
        if (length > 14)
            fBeScrollBarLook::drawSquareMark(bar, centre, axis);
        if (length > 28) {
            fBeScrollBarLook::drawSquareMark(bar, along(-7), axis);
            fBeScrollBarLook::drawSquareMark(bar, along(7), axis);
        }
    } else if (style == kLineMarks) {
        if (length > 10)
            fBeScrollBarLook::drawLineMark(bar, centre, axis);
        if (length > 20) {
            fBeScrollBarLook::drawLineMark(bar, along(-4), axis);
            fBeScrollBarLook::drawLineMark(bar, along(4), axis);
        }
    }
}

} // namespace

scroll_bar_info fBeScrollBarLook::settings() {
    // The values stand for proportional knobs, double arrows, square marks and a minimum knob of
    // 15; they remain if the call below does not fill the structure.
    scroll_bar_info info{true, true, kSquareMarks, 15};
    get_scroll_bar_info(&info);
    return info;
}

fPoint fBeScrollBarLook::arrowSize(Axis axis) {
    return axis == Axis::Horizontal ? fPoint(kArrowImageLong, kArrowImageShort)
                                    : fPoint(kArrowImageShort, kArrowImageLong);
}

// Reads the minimum knob size from the bar, so recalculateSizeLimits() has to store it first. The
// size across is the same in all three limits, which fixes the thickness at 15.
void fBeScrollBarLook::setLimits(fScrollBar& bar, Axis axis) {
    const double knob = bar.getMinimumKnobSize();
    if (axis == Axis::Horizontal) {
        bar.setMinimumSize(fPoint(kHorizontalExtra + knob, kThickness));
        bar.setPreferredSize(fPoint(kHorizontalExtra + knob, kThickness));
        bar.setMaximumSize(fPoint(kMaximumLength, kThickness));
        return;
    }
    bar.setMinimumSize(fPoint(kThickness, kVerticalExtra + knob));
    bar.setPreferredSize(fPoint(kThickness, kVerticalExtra + knob));
    bar.setMaximumSize(fPoint(kThickness, kMaximumLength));
}

// The new button goes to the caller, which puts it into one of the bar's arrow slots; its position
// is left to setSize(). Since the second pair can be made when the bar is already in use, the
// button takes over the bar's current window, activation, enabled state and drawing context.
fScrollBarButton* fBeScrollBarLook::makeArrowButton(fScrollBar& bar, const unsigned char* passive,
                                                    const unsigned char* pressed,
                                                    const unsigned char* disabled, long action,
                                                    Axis axis) {
    // 1. Three images from the packed data.
    const fPoint size = arrowSize(axis);
    auto imageOf = [&](const unsigned char* data) {
        // A BRect includes its right and bottom edges, hence size − 1 for a bitmap of size pixels.
        // Each data block must hold kArrowImageBytes bytes, because SetBits reads that many.
        auto* bitmap =
            new BBitmap(BRect(0, 0, static_cast<float>(size.x - 1), static_cast<float>(size.y - 1)),
                        B_RGB32, false, false);
        bitmap->SetBits(data, kArrowImageBytes, 0, B_RGB32);
        auto* image = new fImage;
        image->setBitmap(bitmap);
        return image;
    };
    // 2. and 3. The button in the bar's state.
    auto* button =
        new fScrollBarButton(action, &bar, imageOf(passive), imageOf(pressed), imageOf(disabled));
    button->setSize(button->getPreferredSize());
    if (bar.getWindow() != nullptr)
        button->attachedToWindow(bar.getWindow());
    button->setWindowActivated(bar.getWindowActivated());
    button->setEnabled(bar.getEnabled());
    button->setDrawingContext(bar.getDrawingContext());
    // 4. A click steps once through the button's own route.
    auto* route = new fEventRoute(fEvents::ButtonPressed);
    route->setAction(static_cast<unsigned long>(action));
    route->setTargetPointer(&bar);
    button->addEventRoute(route);
    return button;
}

// Paints from back to front, each step covering part of the one before: frame, track, knob,
// arrows. What the track leaves uncovered of the dark fill shows as its outline.
void fBeScrollBarLook::draw(fScrollBar& bar, const fRegion& region, bool clip, Axis axis) {
    // 1. The frame, without the common background fill.
    fRectangle frame;
    // The call also fills in frame. If it refuses, nothing is drawn and postDrawObject() is not
    // reached.
    if (!fBeLook::beginDrawing(bar, region, clip, frame))
        return;
    fDrawingContext& context = *bar.getDrawingContext();
    const bool active = isActive(bar);
    const fPoint position = bar.getPosition();
    // 2. The dark frame.
    context.setFrontColor(kFrame);
    context.fillRectangle(frame, kSolid);
    // 3. to 5. The track, shaded when active.
    fRectangle track = bar.getTrackFrame();
    // The track and knob frames are kept relative to the bar, so these local copies are moved to
    // its position before drawing.
    track.offsetBy(position);
    if (axis == Axis::Horizontal)
        track.insetBy(1, 0);
    else
        track.insetBy(0, 1);
    context.setFrontColor(active ? kActiveTrack : kInactiveTrack);
    context.fillRectangle(track, kSolid);
    if (active)
        shadeTrack(context, track, axis);
    // 6. The knob.
    fRectangle knob = bar.getKnobFrame();
    if (knob.isValid()) {
        knob.offsetBy(position);
        drawKnob(bar, context, knob, axis);
    }
    // 7. The arrow buttons that meet the region draw themselves.
    for (int index = 0; index < fScrollBar::kArrowSlots; index++) {
        // A slot is empty while its arrow does not exist, as with 2 and 3 without a second pair.
        // Arrow frames need no offset, since setSize() already added the bar's position.
        fScrollBarButton* arrow = bar.getArrowButton(index);
        if (arrow == nullptr || !region.intersects(arrow->getObjectFrame()))
            continue;
        // Set anew for each arrow, so that a clipping left by the previous arrow's drawing does
        // not carry over.
        context.setClippingRegion(region);
        if (clip)
            arrow->setClippingRegion(region);
        arrow->drawObject(region, clip);
    }
    // 8.
    bar.postDrawObject();
}

// p lies on the knob's leading cross edge and the mark is centred on it along the bar: p = (50, 2)
// on a horizontal bar gives the box (48, 6) to (52, 10). The shade comes second and takes the two
// corners it shares with the white. Its colour depends on the enabled state alone, not on the
// window's activation.
void fBeScrollBarLook::drawSquareMark(const fScrollBar& bar, fPoint p, Axis axis) {
    fDrawingContext& context = *bar.getDrawingContext();
    const fRectangle box = axis == Axis::Horizontal
                               ? fRectangle(p.x - 2, p.y + 4, p.x + 2, p.y + 8)
                               : fRectangle(p.x + 4, p.y - 2, p.x + 8, p.y + 2);
    context.setFrontColor(fColor::White);
    line(context, box.getRightTop(), box.getLeftTop(), box.getLeftBottom());
    context.setFrontColor(bar.getEnabled() ? kKnobShade : kDisabledMarkShade);
    line(context, box.getLeftBottom(), box.getRightBottom(), box.getRightTop());
}

void fBeScrollBarLook::drawLineMark(const fScrollBar& bar, fPoint p, Axis axis) {
    fDrawingContext& context = *bar.getDrawingContext();
    const fRectangle box = axis == Axis::Horizontal
                               ? fRectangle(p.x - 1, p.y + 3, p.x + 1, p.y + 9)
                               : fRectangle(p.x + 3, p.y - 1, p.x + 9, p.y + 1);
    context.setFrontColor(fColor::White);
    // Here the two colours share no pixel: the white stops one short of the top right corner and
    // the shade one short of the bottom left, so the order of drawing does not matter.
    line(context, box.getLeftBottom(), box.getLeftTop());
    line(context, box.getLeftTop(), box.getRightTop() - fPoint(1, 0));
    context.setFrontColor(bar.getEnabled() ? kKnobShade : kDisabledMarkShade);
    line(context, box.getRightTop(), box.getRightBottom(), box.getLeftBottom() + fPoint(1, 0));
}
