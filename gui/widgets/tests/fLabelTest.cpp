// Labels with the test face (ascent 10, line height 14, "O", "K" and "M" 9 wide, the rest 6):
// lines and sizes, alignment on the surface, when a text change lays out and when it only
// redraws, the set-value command through the window, the upright font and the disabled colour.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "fFont.h"
#include "fHorizontalGroup.h"
#include "fLabel.h"
#include "fVerticalGroup.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::callMethod;
using gui_testing::RecordingContext;
using gui_testing::ShownWindowTest;

// Text nobody has coloured comes out in this black, so the pixel checks below take it for glyph
// and everything else for background.
constexpr fColor kInk{0, 0, 0, 255};

// The null that getLine returns for the first index past the end stops the loop. A label without
// lines therefore gives an empty vector, while a label holding one empty line gives a vector with
// one empty string.
std::vector<std::string> linesOf(const fLabel& label) {
    std::vector<std::string> lines;
    for (unsigned long index = 0; const fLabel::fLine* line = label.getLine(index); index++)
        lines.emplace_back(line->getText());
    return lines;
}

// A horizontal group that counts the layouts it makes.
class CountingGroup : public fHorizontalGroup {
public:
    VORN_CLASS_INFO(CountingGroup, fHorizontalGroup)
    void setSize(const fPoint& size) override {
        // Counted before the call is handed on; the base class must still run, or the labels in
        // the group would get no size.
        layouts++;
        fHorizontalGroup::setSize(size);
    }
    int layouts = 0;
};

using fLabelTest = ShownWindowTest;

TEST_F(fLabelTest, TextIsCutIntoLinesThatSizeTheLabel) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
        fPoint textSize;
        fPoint minimum; // borders included
    };
    // Width is the widest line and height is 14 per line; the minimum adds a border of 1 on each
    // side. "OK\nM" gives 9 + 9 = 18 by 2 * 14 = 28, so 20 by 30 with borders. A trailing newline
    // opens another, empty line, and the empty string still counts as one line. A null text has no
    // lines at all and falls back to a fixed 7 by 7.
    const Case cases[] = {
        {"a\nb\nc", {"a", "b", "c"}, {6, 42}, {8, 44}},
        {"x\n", {"x", ""}, {6, 28}, {8, 30}},
        {"", {""}, {0, 14}, {2, 16}},
        {"a\n\nb", {"a", "", "b"}, {6, 42}, {8, 44}},
        {"OK\nM", {"OK", "M"}, {18, 28}, {20, 30}},
        {nullptr, {}, {0, 0}, {7, 7}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.text != nullptr ? entry.text : "(null)");
        fLabel label(entry.text);
        label.updateIfNeeded();
        EXPECT_EQ(linesOf(label), entry.lines);
        EXPECT_EQ(label.getTextSize(), entry.textSize);
        EXPECT_EQ(label.getMinimumSize(), entry.minimum);
        EXPECT_EQ(label.getPreferredSize(), entry.minimum);
        EXPECT_EQ(label.getMaximumSize(), fPoint(4002, 4002));
        EXPECT_EQ(label.getFirstBaselineOffset(), fPoint(0, 10));
    }
}

// Unlike setText, addLine does not cut at newlines: "b\nc" stays one line with the newline inside
// it. The height shows the same, since three lines after the script's "d" make 3 * 14 = 42, not
// 56.
TEST_F(fLabelTest, LinesAreAddedWholeAndNullIsIgnored) {
    fLabel label("a");
    label.addLine("b\nc");
    label.addLine(nullptr);
    EXPECT_EQ(linesOf(label), (std::vector<std::string>{"a", "b\nc"}));
    EXPECT_TRUE(callMethod(label, "Line", {"d"}));
    EXPECT_EQ(label.getLineCount(), 3u);
    EXPECT_EQ(label.getTextSize().y, 42);
    label.setText(nullptr);
    label.updateIfNeeded();
    EXPECT_EQ(label.getLineCount(), 0u);
    EXPECT_EQ(label.getPreferredSize(), fPoint(7, 7));
}

// The measuring text takes part in the width once a context is set: "MMMM" is 4 * 9 + 2 = 38 wide
// against 6 + 2 = 8 for "a" alone. A null leaves the old measuring text in place, and a shorter
// one narrows the label again, "M" giving 9 + 2 = 11.
TEST_F(fLabelTest, MinimumWidthTextCountsOnlyWithADrawingContext) {
    fLabel label("a");
    label.setMinimumWidthText("MMMM");
    EXPECT_EQ(label.getPreferredSize(), fPoint(8, 16));
    RecordingContext context;
    label.setDrawingContext(&context);
    label.updateIfNeeded();
    EXPECT_EQ(label.getPreferredSize(), fPoint(38, 16));
    label.setMinimumWidthText(nullptr);
    EXPECT_STREQ(label.getMinimumWidthText(), "MMMM");
    EXPECT_TRUE(callMethod(label, "MinimumWidthText", {"M"}));
    EXPECT_EQ(label.getPreferredSize(), fPoint(11, 16));
}

TEST_F(fLabelTest, RightAlignedLinesEndAtTheRightEdge) {
    auto* column = new fVerticalGroup;
    auto* label = new fLabel("OK\nM");
    label->setHorizontalAlignment(fObject::AlignRight);
    column->addObject(label);
    column->addObject(new fLabel("MMMMMM")); // widens the column to 54 + borders
    show(column);
    snapshot("right");
    fRectangle frame = label->getObjectFrame();
    // Alignment shows only if the label is wider than its own 20, so the width the column gave it
    // is checked before the pixels are.
    ASSERT_EQ(frame.getWidth(), 56);
    int32 right = static_cast<int32>(frame.right);
    int32 firstRow = static_cast<int32>(frame.top) + 1 + 5; // inside the first line's boxes
    int32 secondRow = firstRow + 14;
    // "OK": two boxes of 8 with a gap between; "M" one box of 8; each ending at the edge.
    EXPECT_TRUE(pixelIs(right, firstRow, kInk));
    // Each glyph advances by 9 but inks 8 columns. Counted back from the right edge, "K" covers 0
    // to 7, the gap is 8 and "O" covers 9 to 16, which makes 17 the first column outside the text.
    EXPECT_TRUE(pixelIs(right - 16, firstRow, kInk));
    EXPECT_FALSE(pixelIs(right - 17, firstRow, kInk));
    EXPECT_FALSE(pixelIs(right - 8, firstRow, kInk));
    EXPECT_TRUE(pixelIs(right, secondRow, kInk));
    EXPECT_TRUE(pixelIs(right - 7, secondRow, kInk));
    EXPECT_FALSE(pixelIs(right - 8, secondRow, kInk));
}

TEST_F(fLabelTest, CentredBlockSitsInTheMiddleOfTheLabel) {
    auto* row = new fHorizontalGroup;
    auto* label = new fLabel("M");
    label->setVerticalAlignment(fObject::AlignVerticalCenter);
    row->addObject(label);
    row->addObject(new fLabel("a\nb\nc")); // makes the row three lines high
    show(row);
    snapshot("centred");
    fRectangle frame = label->getObjectFrame();
    ASSERT_EQ(frame.getHeight(), 44);
    // Only the first 12 columns belong to the label; its box is rows 17-26 of its 44.
    fRectangle ink = boundsOf(kInk);
    ASSERT_TRUE(ink.isValid());
    EXPECT_EQ(ink.top, frame.top + 1 + 1); // the three-line label's first box
    int32 column = static_cast<int32>(frame.left) + 1;
    // The frame's bottom is inclusive. Walking all 44 rows of one glyph column catches ink outside
    // the box as well as ink missing from it.
    for (int32 y = static_cast<int32>(frame.top); y <= frame.bottom; y++) {
        bool inBox = y >= frame.top + 17 && y <= frame.top + 26;
        EXPECT_EQ(pixelIs(column, y, kInk), inBox) << "row " << y - frame.top;
    }
}

TEST_F(fLabelTest, GrowingTextLaysOutAndOtherChangesOnlyRedraw) {
    struct Case {
        const char* before;
        const char* after;
        bool shrink;
        bool laidOut; // false: the label was never given a size
        int layouts;
        int redraws;
    };
    // With digits 6 wide, "12" to "13" stays at 12 and redraws, while "9" to "10" grows from 6 to
    // 12 and lays out. "1000" to "1" falls from 24 to 6, which lays out only in shrink mode.
    const Case cases[] = {
        {"12", "13", false, true, 0, 1},
        {"9", "10", false, true, 1, 0},
        {"1000", "1", false, true, 0, 1},
        {"1000", "1", true, true, 1, 0},
        {"12", "12345", true, true, 1, 0},
        // Against a current size of zero every text grows, and no text keeps it.
        {"", "7", false, false, 1, 0},
        {"", nullptr, false, false, 0, 1},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.before) + " -> " + (entry.after ? entry.after : "(null)"));
        // Declared before the group so that it is destroyed after it; the group holds a pointer to
        // this context.
        RecordingContext context;
        CountingGroup group;
        group.setDrawingContext(&context);
        group.addObject(new fLabel("stretches")); // so the group may be larger than its labels
        group.setSize(fPoint(200, 60));
        auto* label = new fLabel(entry.before);
        // The label must have no width to spare beside the stretching one, or "10" would fit where
        // "9" stood and no layout would follow.
        label->setWeights(0);
        label->setShrinkMode(entry.shrink);
        // With updates off, adding the label makes no layout, so its current size is still zero
        // when the text changes. The assertion below makes sure that switching updates on again
        // has not given it one.
        if (!entry.laidOut)
            group.disableUpdates();
        group.addObject(label);
        group.enableUpdates(true);
        ASSERT_EQ(label->getCurrentSize() != fPoint(0, 0), entry.laidOut);
        // Building the group has already caused layouts and perhaps redraws; both records are
        // emptied so that only the effect of setText is counted.
        group.layouts = 0;
        context.calls.clear();
        label->setText(entry.after);
        EXPECT_EQ(group.layouts, entry.layouts);
        EXPECT_EQ(context.callsOf("forceRedraw").size(), static_cast<size_t>(entry.redraws));
        if (entry.redraws > 0) {
            EXPECT_EQ(context.callsOf("forceRedraw")[0].rectangle, label->getObjectFrame());
        }
    }
}

TEST_F(fLabelTest, SetValueCommandsThroughTheWindow) {
    struct Case {
        const char* what;
        double number;
        const char* expected;
    };
    // Fractions are cut towards zero, and finite numbers beyond the range of a 64-bit integer stop
    // at its nearest limit. NaN and infinity are ignored, so for them the label keeps the 7 it was
    // reset to.
    const Case cases[] = {
        {"3.9", 3.9, "3"},
        {"-3.9", -3.9, "-3"},
        {"1e300", 1e300, "9223372036854775807"},
        {"-1e300", -1e300, "-9223372036854775808"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), "7"},
        {"infinity", std::numeric_limits<double>::infinity(), "7"},
    };
    auto* label = new fLabel(7L);
    label->setName("counter");
    show(label);
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        // Without this reset a NaN or infinity case would find the previous case's number, and an
        // ignored command could not be told from a wrong one.
        locked([&] { label->setValue(7); });
        BMessage fields;
        fields.AddDouble(fFields::Value, entry.number);
        sendAction("counter", fEvents::SetValue, fields);
        locked([&] { EXPECT_STREQ(label->getLine(0)->getText(), entry.expected); });
    }
    // A string alone is shown as it is, lines and all.
    BMessage text;
    text.AddString(fFields::Value, "idle\nsince 5");
    sendAction("counter", fEvents::SetValue, text);
    locked([&] { EXPECT_EQ(linesOf(*label), (std::vector<std::string>{"idle", "since 5"})); });
    // Handled also without a message: nothing reaches the parent.
    locked([&] { EXPECT_TRUE(label->dispatchMessage(fEvents::SetValue, nullptr)); });
}

// setFont takes the font but drops its slant: rotation goes to 0 and shear to 90, which is
// upright. The changes are made on a copy, so the shared PlainFont stays as it is for other tests.
TEST_F(fLabelTest, TurnedFontIsDrawnUpright) {
    fFont turned(*fFont::PlainFont);
    turned.setRotation(45);
    turned.setShear(60);
    auto* label = new fLabel("OK");
    label->setFont(&turned);
    EXPECT_EQ(label->getFont()->getRotation(), 0);
    EXPECT_EQ(label->getFont()->getShear(), 90);
    show(label);
    snapshot("upright");
    // Two upright boxes of 8 × 10, from the first baseline (row 1 + 10) up.
    EXPECT_EQ(boundsOf(kInk), fRectangle(1, 2, 17, 11));
    // Column 9 is the gap between the boxes at 1 to 8 and 10 to 17; a turned or sheared glyph
    // would put ink there or widen the bounds.
    EXPECT_FALSE(pixelIs(9, 6, kInk));
}

// The point (2, 6) lies inside the glyph box, columns 1 to 8 and rows 2 to 11. Disabling replaces
// the colour only while drawing: the red is kept and returns on enabling, and setEnabled alone
// brings about each redraw.
TEST_F(fLabelTest, DisabledLabelDrawsItsTextGrey) {
    auto* label = new fLabel("M");
    label->setTextColor(200, 0, 0, 255);
    show(label);
    EXPECT_TRUE(pixelIs(2, 6, fColor(200, 0, 0, 255)));
    locked([&] { label->setEnabled(false); });
    EXPECT_TRUE(pixelIs(2, 6, fColor(120, 120, 120, 255)));
    locked([&] { label->setEnabled(true); });
    EXPECT_TRUE(pixelIs(2, 6, fColor(200, 0, 0, 255)));
}

// A call the label cannot use is refused and leaves its lines alone, as with "twelve", which is no
// number, or "Text" with two arguments. "Name" shows a method that is not about the label's text
// being answered all the same.
TEST_F(fLabelTest, ScriptMethodsAndTheirFallBack) {
    fLabel label(static_cast<const char*>(nullptr));
    EXPECT_TRUE(callMethod(label, "Text", {"a\nb"}));
    EXPECT_EQ(label.getLineCount(), 2u);
    EXPECT_TRUE(callMethod(label, "Value", {"-12"}));
    EXPECT_STREQ(label.getLine(0)->getText(), "-12");
    EXPECT_FALSE(callMethod(label, "Value", {"twelve"}));
    EXPECT_STREQ(label.getLine(0)->getText(), "-12");
    EXPECT_TRUE(callMethod(label, "Shrink", {"true"}));
    EXPECT_TRUE(label.getShrinkMode());
    EXPECT_FALSE(callMethod(label, "Text", {"a", "b"}));
    EXPECT_TRUE(callMethod(label, "Name", {"State"}));
    EXPECT_STREQ(label.getName(), "State");
}

} // namespace
