// The drawing state the base class records: the defaults of a new state, saving and
// restoring, and the font and clipping region it copies.
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fDrawingContext.h"

namespace {

// Draws nothing; only the base's state operations are at work.
class StateOnlyContext : public fDrawingContext {
public:
    // The class brings no class information of its own, so getClassName goes on answering with the
    // base's name, as the first test expects.
    fClassInfo* createInstance() const override { return new StateOnlyContext; }
    void dragMessage(BMessage*, const fRectangle&) override {}
    void dragMessage(BMessage*, fImage*, const fPoint&) override {}
    void dragMessage(BMessage*, fImage*, DrawingMode, const fPoint&) override {}
    void drawLine(const fPoint&, const fPoint&, uint64) override {}
    void drawLine(const fPoint&, uint64) override {}
    void drawArc(const fRectangle&, double, double, uint64) override {}
    void drawArc(const fPoint&, double, double, double, double, uint64) override {}
    void fillArc(const fRectangle&, double, double, uint64) override {}
    void fillArc(const fPoint&, double, double, double, double, uint64) override {}
    void drawEllipse(const fRectangle&, uint64) override {}
    void drawEllipse(const fPoint&, double, double, uint64) override {}
    void fillEllipse(const fRectangle&, uint64) override {}
    void fillEllipse(const fPoint&, double, double, uint64) override {}
    void drawRectangle(const fRectangle&, uint64) override {}
    void fillRectangle(const fRectangle&, uint64) override {}
    void invertRectangle(const fRectangle&) override {}
    void fillRegion(const fRegion&, uint64) override {}
    void drawImage(const fImage*, bool) override {}
    void drawImage(const fImage*, const fPoint&, bool) override {}
    void drawText(const char*) override {}
    void drawText(const char*, long) override {}
    void drawText(const char*, const fPoint&) override {}
    void drawText(const char*, long, const fPoint&) override {}
    void drawCharacter(char) override {}
    void drawCharacter(char, const fPoint&) override {}
    bool beginDrawing(const fRegion&) override { return false; }
    void endDrawing() override {}
    void forceRedraw(const fRectangle&) override {}
};

// Turns a font into text by catching what it prints to the standard error stream. Google Test
// allows one such capture at a time, so this must not be called inside another one.
std::string fontText(const fFont& font) {
    testing::internal::CaptureStderr();
    font.printToStream();
    return testing::internal::GetCapturedStderr();
}

// Every recorded value as text, so two states compare at once.
std::string stateOf(fDrawingContext& context) {
    // The region is sampled at the single point (5, 5). That tells the region of setState from an
    // empty one, but not two regions that both hold the point.
    std::ostringstream text;
    fColor back = context.getBackgroundColor(), front = context.getFrontColor();
    const fPoint& pen = context.getPenPosition();
    text << "mode " << context.getDrawingMode() << ", blending " << context.getBlendingMode() << "/"
         << context.getAlphaFunction() << ", back " << int(back.red) << "." << int(back.green)
         << "." << int(back.blue) << "." << int(back.alpha) << ", front " << int(front.red) << "."
         << int(front.green) << "." << int(front.blue) << "." << int(front.alpha) << ", pen "
         << pen.x << "," << pen.y << " size " << context.getPenSize() << ", clip "
         << (context.getClippingRegion()->contains(fPoint(5, 5)) ? "set" : "empty") << ", "
         << fontText(*context.getFont());
    return text.str();
}

// Sets every recorded value to something of its own, numbered by which.
void setState(fDrawingContext& context, int which) {
    // The number also serves as a colour component, so it has to stay within 0 to 255 for states
    // to remain distinct.
    auto byte = static_cast<unsigned char>(which);
    context.setDrawingMode(static_cast<fDrawingContext::DrawingMode>(which));
    context.setBlendingMode(fDrawingContext::PixelAlpha, fDrawingContext::AlphaComposite);
    context.setBackgroundColor(fColor(byte, 0, 0, 255));
    context.setFrontColor(fColor(0, byte, 0, 255));
    // With which = 1 the pen stands at (1, -1) with size 1.5 and the font has size 21, so no two
    // calls with different numbers leave the same text.
    context.movePenTo(fPoint(which, -which));
    context.setPenSize(which + 0.5);
    fFont font;
    font.setSize(20 + which);
    // The font is a local that ends with this function; the state stays valid afterwards because
    // the context copies it.
    context.setFont(&font);
    context.setClippingRegion(fRegion(fRectangle(0, 0, 9, 9)));
}

// The font part comes from a plain fFont(), so this text holds just as long as fFont::PlainFont is
// null. A test that sets that global must put it back.
std::string defaultState() {
    return "mode 0, blending 1/0, back 255.255.255.255, front 255.255.255.255, pen 0,0 size 1, "
           "clip empty, " +
           fontText(fFont());
}

TEST(fDrawingContextTest, ANewContextHoldsTheDefaultState) {
    StateOnlyContext context;
    EXPECT_EQ(stateOf(context), defaultState());
    EXPECT_STREQ(context.getClassName(), "fDrawingContext");
    EXPECT_TRUE(context.isOfType("fClassInfo"));
}

// pushState puts the current values aside and starts again from the defaults, so a caller that
// wants to keep a colour or font after pushing must set it again.
TEST(fDrawingContextTest, PushingGivesADefaultStateAndPoppingRestoresInReverse) {
    StateOnlyContext context;
    std::string saved[3];
    for (int which = 0; which < 3; which++) {
        // Numbering from 1 keeps each saved state apart from the default one, whose drawing mode
        // is 0.
        setState(context, which + 1);
        saved[which] = stateOf(context);
        context.pushState();
        EXPECT_EQ(stateOf(context), defaultState()) << "not a copy";
    }
    for (int which = 2; which >= 0; which--) {
        context.popState();
        EXPECT_EQ(stateOf(context), saved[which]);
    }
    // A fourth pop after three pushes finds nothing saved. It does not fail, and it does not keep
    // the current values either: the state goes back to the defaults.
    context.popState();
    EXPECT_EQ(stateOf(context), defaultState()) << "nothing saved";
    // Guards the comparisons above: if the saved texts were equal, restoring in the wrong order
    // would go unnoticed.
    EXPECT_NE(saved[0], saved[1]);
}

TEST(fDrawingContextTest, TheSingleBlendingSettersChangeTheirHalfOnly) {
    StateOnlyContext context;
    context.setAlphaFunction(fDrawingContext::AlphaComposite);
    EXPECT_EQ(context.getBlendingMode(), fDrawingContext::ConstantAlpha);
    EXPECT_EQ(context.getAlphaFunction(), fDrawingContext::AlphaComposite);
    // The alpha function was changed first, so a setter that wrote both halves would put it back
    // to its default here and be noticed.
    context.setBlendingMode(fDrawingContext::PixelAlpha);
    EXPECT_EQ(context.getBlendingMode(), fDrawingContext::PixelAlpha);
    EXPECT_EQ(context.getAlphaFunction(), fDrawingContext::AlphaComposite);
}

TEST(fDrawingContextTest, FontsAndRegionsAreRecordedAsCopies) {
    StateOnlyContext context;
    fFont font;
    font.setSize(33);
    context.setFont(&font);
    EXPECT_NE(context.getFont(), &font);
    EXPECT_EQ(fontText(*context.getFont()), fontText(font));
    fFont* recorded = context.getFont();
    // A null font is ignored: the recorded font stays the same object with its size of 33.
    context.setFont(nullptr);
    EXPECT_EQ(context.getFont(), recorded);
    EXPECT_EQ(context.getFont()->getSize(), 33);

    fRegion region(fRectangle(0, 0, 9, 9));
    context.setClippingRegion(region);
    // Emptying the caller's region must not reach the recorded one, which still holds its far
    // corner (9, 9).
    region.makeEmpty();
    EXPECT_TRUE(context.getClippingRegion()->contains(fPoint(9, 9)));
    fRegion filled;
    // This overload writes the region into the caller's object, while the one without arguments
    // gives a pointer to the context's own.
    context.getClippingRegion(filled);
    EXPECT_TRUE(filled.contains(fPoint(9, 9)));
    fRegion other(fRectangle(20, 20, 29, 29));
    context.setClippingRegion(&other);
    EXPECT_TRUE(context.getClippingRegion()->contains(fPoint(25, 25)));
    EXPECT_FALSE(context.getClippingRegion()->contains(fPoint(5, 5)));
    // The cast selects the overload that takes a pointer. Unlike a null font, a null region is not
    // ignored: it clears the clip set just before.
    context.setClippingRegion(static_cast<const fRegion*>(nullptr));
    context.getClippingRegion(filled);
    EXPECT_FALSE(filled.contains(fPoint(25, 25)));
    EXPECT_FALSE(context.getClippingRegion()->contains(fPoint(25, 25)));
}

TEST(fDrawingContextTest, NewStatesCopyThePlainFontOnceThereIsOne) {
    // The global has to be null at the start, or the context made next would not show the case
    // without a plain font. This is also the one check that may end the test early, as nothing has
    // been changed yet.
    ASSERT_EQ(fFont::PlainFont, nullptr) << "no application object in this test";
    StateOnlyContext before;
    EXPECT_EQ(fontText(*before.getFont()), fontText(fFont()));

    fFont plain;
    plain.setSize(17);
    // The global now points at a local object, so it must be reset before the function returns.
    // The checks up to that reset are EXPECTs, which carry on after a failure; an ASSERT could
    // leave the pointer dangling for later tests.
    fFont::PlainFont = &plain;
    StateOnlyContext after;
    EXPECT_EQ(fontText(*after.getFont()), fontText(plain));
    EXPECT_NE(after.getFont(), &plain);
    // The font is taken when a state is made, not when the context is. The older context therefore
    // has size 17 in its new state, though it began without a plain font.
    before.pushState();
    EXPECT_EQ(before.getFont()->getSize(), 17);
    fFont::PlainFont = nullptr;
}

} // namespace
