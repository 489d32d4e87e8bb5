// The frame of the look with the test face (ascent 10, line height 14, 6 pixels a letter):
// size limits and layout as tables, the groove drawn through a recording context, and its
// pixels in a shown window, also after a longer caption.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "RecordingContext.h"
#include "ShownWindowTest.h"
#include "fBeFrame.h"
#include "fLabel.h"

namespace {

using gui_testing::RecordingContext;
using gui_testing::ShownWindowTest;

constexpr fColor kGrey{128, 128, 128, 255};
// Differs from the white and the grey of the groove and from the black caption, so a pixel check
// can tell a gap from a drawn line.
constexpr fColor kFrameBackground{220, 220, 220, 255};

// A child of fixed limits and weights, without borders.
class Block : public fObject {
public:
    // Weights default to 0, which makes the frame hold the block at its preferred size; a weight
    // of 1 lets it vary between minimum and maximum.
    Block(fPoint minimum = {}, fPoint preferred = {}, fPoint maximum = {}, double horizontal = 0,
          double vertical = 0)
        : minimum(minimum), preferred(preferred), maximum(maximum) {
        setBorders(0);
        setHorizontalWeight(horizontal);
        setVerticalWeight(vertical);
        // During construction this call resolves to Block's own version, which reads the three
        // members set in the initialiser list, so the limits hold before a frame asks for them.
        recalculateSizeLimits();
    }
    VORN_CLASS_INFO(Block, fObject)
    void recalculateSizeLimits() override {
        // The stored values are put back on each recalculation, so the limits do not depend on a
        // font or on content.
        setMinimumSize(minimum);
        setPreferredSize(preferred);
        setMaximumSize(maximum);
    }
    void drawObject(const fRegion& region, bool remember) override {
        // Paints nothing of its own. The closing call is made only when preDrawObject has agreed
        // to the drawing.
        if (preDrawObject(region, remember))
            postDrawObject();
    }

private:
    fPoint minimum, preferred, maximum;
};

// With both weights 0 the frame takes the preferred 30 by 20 for all three limits: 30 + 12 by 20 +
// 12 gives 42 by 32 in each column.
Block* fixedChild() {
    return new Block({10, 5}, {30, 20}, {50, 40});
}
// With both weights 1 each limit passes through separately: widths 10, 30 and 50 become 22, 42 and
// 62 in a frame without caption or label.
Block* growingChild() {
    return new Block({10, 5}, {30, 20}, {50, 40}, 1, 1);
}

// The label of these tests: its preferred size is read from it.
fLabel* newLabel() {
    return new fLabel("Label");
}

class fBeFrameTest : public ShownWindowTest {};

TEST_F(fBeFrameTest, LimitsAddTheCaptionOrLabelShareToTheChilds) {
    struct Case {
        const char* what;
        // No value stands for a null caption, which is not the same as an empty one: "" still
        // takes the caption's 20 by 22 and its top margin of 17.
        std::optional<const char*> caption;
        bool label;
        // A function rather than an object, so that a child is made only for the case that is
        // running.
        Block* (*child)();
        double border;
        fPoint minimum, preferred, maximum;
        // Does not include the border: it is 7 with border 0 and with border 2. A caption gives 3
        // plus the line height 14, a label 3 plus its own height.
        double topMargin;
    };
    // Label shares are added in the test from the label's preferred size.
    const Case cases[] = {
        {"nothing", std::nullopt, false, nullptr, 0, {12, 12}, {12, 12}, {12, 12}, 7},
        {"borders", std::nullopt, false, nullptr, 2, {16, 16}, {16, 16}, {16, 16}, 7},
        {"fixed child", std::nullopt, false, fixedChild, 0, {42, 32}, {42, 32}, {42, 32}, 7},
        {"growing child", std::nullopt, false, growingChild, 0, {22, 17}, {42, 32}, {62, 52}, 7},
        {"empty caption", "", false, nullptr, 0, {20, 22}, {20, 22}, {20, 22}, 17},
        {"caption", "OK", false, growingChild, 0, {48, 27}, {68, 42}, {88, 62}, 17},
        {"caption and label", "Name", true, fixedChild, 1, {76, 44}, {76, 44}, {76, 44}, 17},
        {"label", std::nullopt, true, fixedChild, 0, {30, 20}, {30, 20}, {30, 20}, 3},
    };
    // The heading's width is added to the child's rather than compared with it. "Name" over the
    // fixed child with border 1: 30 + 24 + 20 + 2 = 76 wide, and 20 + 14 + 8 + 2 = 44 high.
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        fBeFrame frame(entry.caption.value_or(nullptr));
        frame.setBorders(entry.border);
        if (entry.child != nullptr)
            frame.setObject(entry.child());
        // Stays zero when there is a caption, because the label then adds nothing to the limits or
        // to the top margin.
        fPoint labelShare;
        double labelHeight = 0;
        if (entry.label) {
            fLabel* label = newLabel();
            // An arbitrary position that the frame has to replace; without a caption the label
            // must be at (0, 0) by the time its preferred size has been read.
            label->setPosition(fPoint(33, 44));
            frame.setLabel(label);
            labelHeight = label->getPreferredSize().y;
            if (!entry.caption) {
                labelShare = label->getPreferredSize() + fPoint(20, 8);
                EXPECT_EQ(label->getPosition(), fPoint(0, 0));
            }
        }
        EXPECT_EQ(frame.getMinimumSize(), entry.minimum + labelShare);
        EXPECT_EQ(frame.getPreferredSize(), entry.preferred + labelShare);
        EXPECT_EQ(frame.getMaximumSize(), entry.maximum + labelShare);
        EXPECT_EQ(frame.getTopMargin(), entry.topMargin + (entry.caption ? 0 : labelHeight));
    }
}

// The offsets follow from 7 = border 1 + 6 at the left and 8 = border 1 + top margin 7. Centred, a
// child 50 wide starts at 7 + (78 - 50) / 2 = 21; at the right, at 7 + 28 = 35. The height is 98
// in every row, past the child's maximum of 40 and even with vertical weight 0.
TEST_F(fBeFrameTest, TheChildIsPlacedByTheAlignmentAndGetsTheWholeHeight) {
    struct Case {
        const char* what;
        Block* child;
        fObject::HorizontalAlignment alignment;
        fPoint size;     // of the child
        fPoint position; // of the child, from the frame's
    };
    // The frame is 92 by 112 at (100, 50) with borders 1: 78 by 98 are left for the child.
    const Case cases[] = {
        {"left", new Block({}, {50, 20}, {60, 40}), fObject::AlignLeft, {50, 98}, {7, 8}},
        {"centre",
         new Block({}, {50, 20}, {60, 40}),
         fObject::AlignHorizontalCenter,
         {50, 98},
         {21, 8}},
        {"right", new Block({}, {50, 20}, {60, 40}), fObject::AlignRight, {50, 98}, {35, 8}},
        {"growing, to its maximum",
         new Block({}, {50, 20}, {60, 40}, 1, 1),
         fObject::AlignHorizontalCenter,
         {60, 98},
         {16, 8}},
        {"growing, wider than the room",
         new Block({}, {50, 20}, {300, 40}, 1, 0),
         fObject::AlignRight,
         {78, 98},
         {7, 8}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        fBeFrame frame(nullptr);
        frame.setObject(entry.child);
        frame.setHorizontalAlignment(entry.alignment);
        frame.setPosition(fPoint(100, 50));
        // The size is set last, when child, alignment and position are already known, so the
        // results read below belong to the final arrangement.
        frame.setSize(fPoint(92, 112));
        EXPECT_EQ(entry.child->getSize(), entry.size);
        EXPECT_EQ(entry.child->getPosition(), fPoint(100, 50) + entry.position);
    }
}

TEST_F(fBeFrameTest, TheLabelIsPlacedWithOrWithoutAChildAndUnderACaption) {
    for (bool child : {false, true}) {
        for (const char* caption : {static_cast<const char*>(nullptr), "Name"}) {
            SCOPED_TRACE(testing::Message()
                         << "child " << child << " caption " << (caption != nullptr));
            fBeFrame frame(caption);
            if (child)
                frame.setObject(fixedChild());
            fLabel* label = newLabel();
            frame.setLabel(label);
            frame.setPosition(fPoint(20, 30));
            frame.setSize(fPoint(120, 90));
            // The label keeps its preferred size however much room the frame has. Its place is the
            // frame's position plus the border 1 plus (10, 2), the same in all four combinations.
            EXPECT_EQ(label->getSize(), label->getPreferredSize());
            EXPECT_EQ(label->getPosition(), fPoint(20 + 1 + 10, 30 + 1 + 2));
        }
    }
}

// The calls of kind when the frame is drawn alone, at (0, 0) in its preferred size.
std::vector<RecordingContext::Call> drawn(fBeFrame& frame, const char* kind) {
    RecordingContext context;
    // Attached before the size is set and the frame drawn, so that the drawing calls go to the
    // recorder.
    frame.setDrawingContext(&context);
    frame.setSize(frame.getPreferredSize());
    frame.drawObject(fRegion(frame.getObjectFrame()), false);
    // The context is local to this function while the frame lives on in the caller, so it must be
    // detached before returning.
    frame.setDrawingContext(nullptr);
    return context.callsOf(kind);
}

TEST_F(fBeFrameTest, ACaptionWinsOverTheLabelAndALabelSetsTheGap) {
    fBeFrame captioned("Name");
    captioned.setObject(fixedChild());
    captioned.setLabel(new fLabel("Hidden"));
    std::vector<RecordingContext::Call> texts = drawn(captioned, "drawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Name");
    // Border 1 plus 10 in both directions; vertically the 10 is the ascent, so this point is on
    // the base line.
    EXPECT_EQ(texts[0].from, fPoint(1 + 10, 1 + 10));
    EXPECT_EQ(texts[0].front, fColor::Black);

    // With a label of odd height the groove runs at a fractional height, passed on unrounded.
    fBeFrame labelled(nullptr);
    labelled.setObject(fixedChild());
    // A Block instead of a real label gives a known odd height: half of 15 puts the groove at 7.5.
    // It draws no text either, so any drawText call would have to be the frame's.
    auto* label = new Block({}, {40, 15}, {40, 15});
    labelled.setLabel(label);
    std::vector<RecordingContext::Call> lines = drawn(labelled, "drawLine");
    // The white lines come first, from index 0, and the grey ones from index 5, one pixel higher.
    // Each set starts at the left end of the top edge and ends at the right end of the gap, 14
    // past the label's width.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].from, fPoint(1 + 5, 1 + 7.5 + 1));
    EXPECT_EQ(lines[0].front, fColor::White);
    EXPECT_EQ(lines[4].to, fPoint(1 + 40 + 14, 1 + 7.5 + 1));
    EXPECT_EQ(lines[5].from, fPoint(1 + 5, 1 + 7.5));
    EXPECT_EQ(lines[5].front, kGrey);
    EXPECT_EQ(lines[9].to, fPoint(1 + 40 + 14, 1 + 7.5));
    EXPECT_TRUE(drawn(labelled, "drawText").empty());
}

class fBeFramePixelTest : public ShownWindowTest {
protected:
    fBeFrame* showFrame(const char* caption) {
        auto* frame = new fBeFrame(caption);
        frame->setBackgroundColor(kFrameBackground);
        frame->setObject(fixedChild());
        show(frame);
        return frame;
    }
    fRectangle innerFrameOf(const fObject& object) const {
        fRectangle frame;
        // The geometry is read under the window's lock; the border is then taken off, so the
        // result is the rectangle the groove is drawn against.
        locked([&] {
            frame = object.getObjectFrame();
            frame.insetBy(object.getHorizontalBorder(), object.getVerticalBorder());
        });
        return frame;
    }
    bool at(double x, double y, fColor color) const {
        return pixelIs(static_cast<int32>(x), static_cast<int32>(y), color);
    }
};

TEST_F(fBeFramePixelTest, WithoutACaptionTheGrooveRunsRound) {
    fBeFrame* frame = showFrame(nullptr);
    fRectangle f = innerFrameOf(*frame);
    snapshot("plain");
    // The groove is a grey rectangle and a white one shifted by one pixel right and down. The top
    // right and bottom left corners therefore belong to neither and show the background.
    EXPECT_TRUE(at(f.right, f.top, kFrameBackground));
    EXPECT_TRUE(at(f.left, f.bottom, kFrameBackground));
    EXPECT_TRUE(at(f.left, f.top, kGrey));
    EXPECT_TRUE(at(f.right, f.bottom, fColor::White));
    EXPECT_TRUE(at(f.left + 1, f.top + 1, fColor::White));
    EXPECT_TRUE(at(f.right - 1, f.bottom - 1, kGrey));
}

TEST_F(fBeFramePixelTest, TheCaptionSitsInAGapOfTheTopEdgeAndALongerOneWidensTheFrame) {
    fBeFrame* frame = showFrame("Name");
    fRectangle f = innerFrameOf(*frame);
    // h = 14: the grey top edge at F.t + 7, the white one below; "Name" is 24 wide.
    double y0 = f.top + 7;
    snapshot("caption");
    // The gap covers offsets 6 to 37: the left piece ends at 5 and the right one starts at 24 + 14
    // = 38. Because of the shift grey stops at right - 1, while white starts at left + 1.
    for (double x : {f.left, f.left + 5, f.left + 38, f.right - 1})
        EXPECT_TRUE(at(x, y0, kGrey)) << x;
    for (double x : {f.left + 1, f.left + 5, f.left + 38, f.right})
        EXPECT_TRUE(at(x, y0 + 1, fColor::White)) << x;
    EXPECT_TRUE(at(f.left + 6, y0, kFrameBackground));
    EXPECT_TRUE(at(f.left + 37, y0, kFrameBackground));
    // The text starts at offset 10, so 11 has glyph ink and 9 is still empty gap.
    EXPECT_TRUE(at(f.left + 11, f.top + 5, fColor::Black));
    EXPECT_TRUE(at(f.left + 9, f.top + 5, kFrameBackground));

    // "Transfers" is 54 wide: once setText returns the frame has grown and shows the new gap.
    double widthBefore = 0;
    locked([&] {
        widthBefore = frame->getSize().x;
        frame->setText("Transfers");
        // The growth is exactly the difference of the captions, 54 - 24 = 30, and is there before
        // the lock is released.
        EXPECT_EQ(frame->getSize().x, widthBefore + 30);
        EXPECT_EQ(frame->getSize(), frame->getPreferredSize());
    });
    settle();
    // The right edge has moved, so the rectangle is read again. The row y0 is kept, since the line
    // height is the same and only the width grows.
    f = innerFrameOf(*frame);
    snapshot("longer caption");
    // The new gap ends at 54 + 14 - 1 = 67, with the line going on at 68.
    EXPECT_TRUE(at(f.left + 67, y0, kFrameBackground));
    EXPECT_TRUE(at(f.left + 68, y0, kGrey));
    EXPECT_TRUE(at(f.left + 68, y0 + 1, fColor::White));
    EXPECT_TRUE(at(f.right - 1, y0, kGrey));
    // Offset 38 was the first grey pixel after the old gap and now lies inside the new one, so the
    // old line must have been erased.
    EXPECT_FALSE(at(f.left + 38, y0, kGrey));
}

} // namespace
