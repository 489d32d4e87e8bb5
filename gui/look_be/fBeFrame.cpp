// The frame of the look.
#include "fBeFrame.h"

#include "fDrawingContext.h"
#include "fFont.h"

namespace {

// Lays out and draws a container whose etched border is broken at the top by a caption or a label.
// recalculateSizeLimits does the measuring and stores the margins, the caption's size and its
// origin. setSize reads the margins to place the child and the label, and drawObject reads the
// caption's size and origin to place the text and the gap. A change of text, font, label or child
// therefore shows correctly only after the limits are recomputed, and then the size set again, as
// setText does.
[[maybe_unused]] fClassInfo* const GlobalfBeFrame = makePrototype<fBeFrame>();

constexpr double kSideMargin = 6;
constexpr double kTopMargin = 7;
constexpr double kBottomMargin = 5;
// Above the child, a caption or label takes its height and 3 more.
constexpr double kCaptionGap = 3;
// A caption's or label's share: its width and 20, its height and 8.
constexpr fPoint kCaptionExtra{20, 8};
// The caption starts 10 in; the label sits at (10, 2) inside the borders.
constexpr double kCaptionIndent = 10;
constexpr fPoint kLabelOffset{10, 2};
// The gap in the groove's top edge runs from 5 in to the caption's width + 14.
constexpr double kGapStart = 5;
constexpr double kGapEndExtra = 14;
constexpr fColor kGrooveShadow{128, 128, 128, 255};

constexpr uint64 kSolid = fDrawingContext::FrontPattern;

bool growsHorizontally(const fObject& object) {
    return object.getHorizontalWeight() != 0;
}

bool growsVertically(const fObject& object) {
    return object.getVerticalWeight() != 0;
}

} // namespace

// The font must be set before the text, because setText measures the caption with it; without a
// font the caption would count as 0 by 0.
fBeFrame::fBeFrame(const char* caption) {
    setFont(fFont::PlainFont);
    setText(caption);
}

fBeFrame::~fBeFrame() = default;

void fBeFrame::setText(const char* caption) {
    // The base class stores the caption first, since recalculateSizeLimits reads it back through
    // getText.
    fFrame::setText(caption);
    recalculateSizeLimits();
    updateIfNeeded();
}

void fBeFrame::recalculateSizeLimits() {
    // 1. The margins and the share without caption or label.
    leftMargin = rightMargin = kSideMargin;
    topMargin = kTopMargin;
    bottomMargin = kBottomMargin;
    baseSize = fPoint(leftMargin + rightMargin, topMargin + bottomMargin);
    // 2. A caption, or else a label, takes the top margin.
    fObject* label = getLabel();
    if (getText() != nullptr) {
        fFont* font = getFont();
        double ascent = 0;
        double height = 0;
        double width = 0;
        if (font != nullptr) {
            const fFont::fFontHeight* metrics = font->getFontHeight();
            ascent = metrics->ascent;
            height = metrics->ascent + metrics->descent + metrics->leading;
            width = font->getTextWidth(getText());
        }
        captionSize = fPoint(width, height);
        captionOrigin = fPoint(kCaptionIndent, ascent);
        topMargin = height + kCaptionGap;
        // Vertically the 8 is the gap of 3 plus the bottom margin of 5, so a height of 14 gives a
        // top margin of 17 and a share of 22. Horizontally the 20 is 8 more than the two side
        // margins, which leaves room for the groove on both sides of the caption.
        baseSize = captionSize + kCaptionExtra;
    } else if (label != nullptr) {
        fPoint preferred = label->getPreferredSize();
        topMargin = preferred.y + kCaptionGap;
        baseSize = preferred + kCaptionExtra;
        // This place is provisional; setSize moves the label to its offset inside the borders.
        label->setPosition(fPoint::Origin);
    }
    // 3. The child's limits are added.
    fPoint minimum = baseSize;
    fPoint preferred = baseSize;
    fPoint maximum = baseSize;
    // On an axis the child does not grow along, its preferred extent goes into all three limits,
    // which fixes the frame there too. A child of 40, 60 and 200 adds just those when it grows,
    // but 60 to each when it does not.
    if (fObject* child = getObject()) {
        fPoint childMinimum = child->getMinimumSize();
        fPoint childPreferred = child->getPreferredSize();
        fPoint childMaximum = child->getMaximumSize();
        bool across = growsHorizontally(*child);
        bool down = growsVertically(*child);
        minimum += fPoint(across ? childMinimum.x : childPreferred.x,
                          down ? childMinimum.y : childPreferred.y);
        preferred += childPreferred;
        maximum += fPoint(across ? childMaximum.x : childPreferred.x,
                          down ? childMaximum.y : childPreferred.y);
    }
    // The sums leave the borders out because the setters add them; setSize has to take them off
    // again.
    setMinimumSize(minimum);
    setPreferredSize(preferred);
    setMaximumSize(maximum);
}

void fBeFrame::setSize(const fPoint& newSize) {
    // The fObject version is called by name, so a setSize of a class in between does not run and
    // the child and label are placed only below.
    fObject::setSize(newSize);
    fPoint border(getHorizontalBorder(), getVerticalBorder());
    if (fObject* child = getObject()) {
        // The space inside the borders and margins; the child takes all of its height.
        fPoint available =
            newSize - border * 2 - fPoint(leftMargin + rightMargin, topMargin + bottomMargin);
        // With 158 available and a fixed child of 100, dx is 29 when centred, 58 when
        // right-aligned and 0 otherwise. A child wider than the space is cut down to it and starts
        // at the left margin.
        double childWidth =
            growsHorizontally(*child) ? child->getMaximumSize().x : child->getPreferredSize().x;
        double dx = 0;
        if (childWidth < available.x) {
            if (getHorizontalAlignment() == AlignHorizontalCenter)
                dx = (available.x - childWidth) / 2;
            else if (getHorizontalAlignment() == AlignRight)
                dx = available.x - childWidth;
            available.x = childWidth;
        }
        child->setSize(available);
        child->setPosition(getPosition() + border + fPoint(leftMargin + dx, topMargin));
    }
    if (fObject* label = getLabel()) {
        label->setSize(label->getPreferredSize());
        label->setPosition(getPosition() + border + kLabelOffset);
    }
}

void fBeFrame::drawObject(const fRegion& region, bool clip) {
    fRectangle frame = getObjectFrame();
    frame.insetBy(getHorizontalBorder(), getVerticalBorder());
    // The frame is tested first, so that an invalid one returns before a pass is opened that
    // postDrawObject would have to end.
    if (!frame.isValid() || !preDrawObject(region, clip))
        return;
    // The background and the child.
    fContainer::drawObject(region, clip);
    fDrawingContext& context = *getDrawingContext();
    if (context.getBackgroundColor() != getBackgroundColor())
        context.setBackgroundColor(getBackgroundColor());
    fObject* label = getLabel();
    // The caption is tested before the label, as in recalculateSizeLimits; another order here
    // would draw a gap that does not fit the top margin.
    if (getText() != nullptr) {
        context.setFrontColor(fColor::Black);
        context.setFont(getFont());
        context.drawText(getText(),
                         fPoint(frame.left + captionOrigin.x, frame.top + captionOrigin.y));
        drawGroove(context, frame, captionSize.x, captionSize.y);
    } else if (label != nullptr) {
        label->drawObject(region, clip);
        fPoint labelSize = label->getSize();
        drawGroove(context, frame, labelSize.x, labelSize.y);
    } else {
        // The grey rectangle has to come second: the two cross near the top right and bottom left
        // corners, and the later colour wins there.
        context.setFrontColor(fColor::White);
        context.drawRectangle(fRectangle(frame.left + 1, frame.top + 1, frame.right, frame.bottom),
                              kSolid);
        context.setFrontColor(kGrooveShadow);
        context.drawRectangle(fRectangle(frame.left, frame.top, frame.right - 1, frame.bottom - 1),
                              kSolid);
    }
    postDrawObject();
}

void fBeFrame::drawGroove(fDrawingContext& context, const fRectangle& f, double width,
                          double height) const {
    // For a caption 50 wide and 14 high in a frame at (0, 0), the gap runs from x = 5 to 64 around
    // text from 10 to 60, and the grey top edge lies at y = 7, halfway down the text. Each colour
    // goes from the gap's left end down, along the bottom, up the right side and back to the gap.
    // The one-point calls continue from the previous end point, so their order cannot change.
    double gapEnd = f.left + width + kGapEndExtra;
    // The white line, one pixel right of and below the grey one.
    double y1 = f.top + height / 2 + 1;
    context.setFrontColor(fColor::White);
    context.drawLine(fPoint(f.left + kGapStart, y1), fPoint(f.left + 1, y1), kSolid);
    context.drawLine(fPoint(f.left + 1, f.bottom), kSolid);
    context.drawLine(fPoint(f.right, f.bottom), kSolid);
    context.drawLine(fPoint(f.right, y1), kSolid);
    context.drawLine(fPoint(gapEnd, y1), kSolid);
    double y0 = f.top + height / 2;
    context.setFrontColor(kGrooveShadow);
    context.drawLine(fPoint(f.left + kGapStart, y0), fPoint(f.left, y0), kSolid);
    context.drawLine(fPoint(f.left, f.bottom - 1), kSolid);
    context.drawLine(fPoint(f.right - 1, f.bottom - 1), kSolid);
    context.drawLine(fPoint(f.right - 1, y0), kSolid);
    context.drawLine(fPoint(gapEnd, y0), kSolid);
}
