// The text input with the test face (every character 6 wide): the key table, UTF-8 steps,
// filters, 'fTVC', the mouse's selections and scrolling, the blink alarm's rule, the clipboard,
// and its pixels in a shown window.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BClipboard.h"
#include "BMessage.h"
#include "InterfaceDefs.h"
#include "PrintValues.h"
#include "ShownWindowTest.h"
#include "StandardErrorCapture.h"
#include "TypeConstants.h"
#include "fEventCodes.h"
#include "fTextInput.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::ApplicationTest;

// Keys are strings because keyDown() takes bytes and a count: a key such as Home is one byte, a
// character such as the euro sign arrives as three in a single call.
const std::string kHome = "\x01", kEnd = "\x04", kBackspace = "\x08", kDelete = "\x7f",
                  kLeft = "\x1c", kRight = "\x1d", kEnter = "\n", kTab = "\t";
const std::string kEuro = "\xe2\x82\xac";      // three bytes
const std::string kSmile = "\xf0\x9f\x98\x80"; // four bytes
constexpr double kCharacter = 6;               // the test face's advance

// A field that keeps every 'fTVC' value it raises, laid out at (10, 20) in its preferred size
// ("Langer Text": 66 + 6 wide, so the text rectangle is 66 wide from x 14).
class Field : public fTextInput {
public:
    // Position and size are set by hand, so hit testing and scrolling work without a window or a
    // layout.
    Field() : fTextInput("Langer Text") {
        setPosition(fPoint(10, 20));
        setSize(getPreferredSize());
    }
    // Records the value and then hands the event on, so the field behaves as it would without the
    // recording. The text is copied because the pointer found belongs to the message.
    bool processEvent(unsigned long code, BMessage* message) override {
        const char* value = nullptr;
        if (code == fEvents::TextValueChanged && message != nullptr &&
            message->FindString(fFields::Value, &value) == B_OK)
            changes.emplace_back(value);
        return fTextInput::processEvent(code, message);
    }
    // One string is one key press, whatever its number of bytes.
    void type(const std::vector<std::string>& keys) {
        for (const std::string& key : keys)
            keyDown(key.data(), static_cast<long>(key.size()));
    }
    // A click at x pixels into the text (text rectangle coordinates).
    void clickAt(double x, long clicks) {
        // The offset of 2 from the top keeps the point inside the text rectangle.
        const fPoint point(getTextRectangle().left + x, getTextRectangle().top + 2);
        // Press and release come as a pair, so no tracking is left behind. Tests that need the
        // button held call mouseDown() themselves. One click places the cursor, two select a word
        // and three select everything.
        mouseDown(1, point, clicks);
        mouseUp(1, point, clicks);
    }
    std::vector<std::string> changes;
};

// An empty result means either that the clipboard couldn't be locked or that it holds no plain
// text. The data is copied before unlocking, since it belongs to the clipboard's message.
std::string clipboardText() {
    std::string text;
    if (!be_clipboard->Lock())
        return text;
    const void* data = nullptr;
    ssize_t size = 0;
    if (be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
        text.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    be_clipboard->Unlock();
    return text;
}

// A failed assertion here leaves only this helper; the calling test runs on.
void putOnClipboard(const std::string& text) {
    ASSERT_TRUE(be_clipboard->Lock());
    be_clipboard->Clear();
    // The size is passed along, so a text with a NUL in the middle is stored whole. Nothing
    // reaches the clipboard before Commit().
    be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text.data(),
                                  static_cast<ssize_t>(text.size()));
    be_clipboard->Commit();
    be_clipboard->Unlock();
}

class fTextInputTest : public ApplicationTest {
protected:
    // These tests open no window: they call the handlers directly and read the state back.
    fTextInputTest() : ApplicationTest(SystemFonts::TestFace) {}
};

TEST_F(fTextInputTest, SizeFollowsTheMinimumWidthTextAndTheFont) {
    Field field;
    // Eleven characters of 6 make 66, plus 6 for the inner margins and 2 for the border. The
    // height is the line's 14 plus 7 plus 2.
    EXPECT_EQ(field.getPreferredSize(), fPoint(66 + 6 + 2, 14 + 7 + 2));
    // The left edge is 10 + 1 + 3 = 14. With 66 columns and both edges counted, the right one is
    // 14 + 66 - 1 = 79.
    EXPECT_EQ(field.getTextRectangle(), fRectangle(14, 24, 79, 38));
    field.setText("a much longer text than that");
    field.recalculateSizeLimits();
    // The text has 28 characters against 11 in the minimum width text, so it now sets the width:
    // 168 + 8 = 176. The limits are worked out afresh by the call above.
    EXPECT_EQ(field.getMinimumSize().x, 28 * kCharacter + 6 + 2);
}

TEST_F(fTextInputTest, KeysEditTheTextAsTheTableSays) {
    struct Case {
        const char* name;
        std::string initial;
        std::vector<std::string> keys;
        std::string text;
        // A byte offset, not a count of characters: after "ab" and the euro sign it is 2 + 3 = 5.
        int32 cursor;
        // The values raised, in order. An empty list means that the keys raised nothing.
        std::vector<std::string> changes;
    };
    // Setting a text leaves the cursor of a new field at 0, so cases that work at the end press
    // End first. In the first case "abc" becomes "ab" by Backspace, Home goes to 0, and Delete
    // takes the "a".
    const Case cases[] = {
        {"typing, Backspace, Home, Delete",
         "",
         {"a", "b", "c", kBackspace, kHome, kDelete},
         "b",
         0,
         {}},
        {"three bytes step whole", "ab", {kEnd, kEuro}, "ab" + kEuro, 5, {}},
        {"and back", "ab", {kEnd, kEuro, kLeft}, "ab" + kEuro, 2, {}},
        {"four bytes", "", {kSmile, "x", kLeft, kLeft, kDelete}, "x", 0, {}},
        {"Backspace takes a whole character", "a" + kSmile, {kEnd, kBackspace}, "a", 1, {}},
        // Stray continuation bytes belong to the character before them.
        {"stray continuation bytes",
         "a\x80\x80"
         "b",
         {kEnd, kLeft, kLeft},
         "a\x80\x80"
         "b",
         0,
         {}},
        {"deleted with their character",
         "a\x80\x80"
         "b",
         {kHome, kDelete},
         "b",
         0,
         {}},
        {"Enter twice raises once", "", {"x", kEnter, kEnter}, "x", 1, {"x"}},
        {"Enter without an edit", "old", {kEnter}, "old", 0, {}},
        {"a tab is not used", "", {kTab, "a"}, "a", 1, {}},
        {"Right at the end and Left at 0",
         "ab",
         {kRight, kRight, kRight, kHome, kLeft},
         "ab",
         0,
         {}},
        {"Delete at the end and Backspace at 0", "ab", {kBackspace, kEnd, kDelete}, "ab", 2, {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new field for each case, so no cursor, pending edit or recorded value carries over.
        Field field;
        field.setText(entry.initial.c_str());
        field.type(entry.keys);
        EXPECT_EQ(field.getText(), entry.text);
        EXPECT_EQ(field.getCursor(), entry.cursor);
        EXPECT_EQ(field.changes, entry.changes);
    }
}

TEST_F(fTextInputTest, FiltersRefuseInputButNotTheEditingKeys) {
    struct Case {
        const char* accept;
        const char* reject;
        std::vector<std::string> keys;
        std::string text;
    };
    // In the first case "12" loses its 2 to Backspace, becomes "13", and after Left the 4 goes in
    // between: "143". The last case shows that both filters apply: 5 is accepted by one, refused
    // by the other, and stays out.
    const Case cases[] = {
        {"0123456789", nullptr, {"a", "1", "b", "2", kBackspace, "3", kLeft, "4"}, "143"},
        {nullptr, "xyz", {"a", "x", "b", "y"}, "ab"},
        {"0123456789", "5", {"1", "5", "6"}, "16"},
    };
    for (const Case& entry : cases) {
        Field field;
        field.setAcceptCharacters(entry.accept);
        field.setRejectCharacters(entry.reject);
        field.type(entry.keys);
        EXPECT_EQ(field.getText(), entry.text);
    }
    Field field;
    // A null list lifts the filter set before it; it doesn't mean that nothing is accepted.
    field.setAcceptCharacters("0");
    field.setAcceptCharacters(nullptr);
    field.type({"a"});
    EXPECT_STREQ(field.getText(), "a");
}

TEST_F(fTextInputTest, ASetTextShorterThanTheCursorKeepsEveryPositionInside) {
    Field field;
    field.setText("abcdef");
    field.clickAt(2 * kCharacter + 1, 3); // select everything
    // End moves the cursor but leaves the selection standing, so both the cursor and the
    // selection's end are at 6 when the text gets shorter.
    field.type({kEnd});
    EXPECT_EQ(field.getCursor(), 6);
    EXPECT_EQ(field.getSelectionEnd(), 6);
    // 6 lies past "ab"; 3 would split the euro sign.
    field.setText("ab");
    // 6 is pulled back to the new length of 2, for the cursor and the selection's end alike; the
    // start at 0 is still valid.
    EXPECT_EQ(field.getCursor(), 2);
    EXPECT_EQ(field.getSelectionStart(), 0);
    EXPECT_EQ(field.getSelectionEnd(), 2);
    // Copy reads only what is there.
    field.messageReceived(fEvents::Copy, nullptr);
    EXPECT_EQ(clipboardText(), "ab");
    // Backspace removes the whole selection from 0 to 2. Without one it would have left "a".
    field.type({kBackspace});
    EXPECT_STREQ(field.getText(), "");
    field.setText("abcdef");
    // Three steps right put the cursor at 3. In the next text the euro sign takes bytes 1 to 3, so
    // 3 lies inside it and the cursor goes back to its start at 1.
    field.type({kHome, kRight, kRight, kRight});
    field.setText(("a" + kEuro).c_str());
    EXPECT_EQ(field.getCursor(), 1);
    // Takes all three bytes at once, which works only because the cursor stands at the start of
    // the character.
    field.type({kDelete});
    EXPECT_STREQ(field.getText(), "a");
}

TEST_F(fTextInputTest, ClicksSelectWordsAndEverythingAndTypingReplacesTheSelection) {
    Field field;
    field.setText("hello world");
    // x 8 falls into the second character, and the selection still covers the whole word, from 0
    // to 5.
    field.clickAt(1 * kCharacter + 2, 2);
    EXPECT_EQ(field.getSelectionStart(), 0);
    EXPECT_EQ(field.getSelectionEnd(), 5);
    field.type({"J"});
    EXPECT_STREQ(field.getText(), "J world");
    EXPECT_EQ(field.getCursor(), 1);
    // A double click on the blank selects the blank.
    field.clickAt(1 * kCharacter + 2, 2);
    EXPECT_EQ(field.getSelectionStart(), 1);
    EXPECT_EQ(field.getSelectionEnd(), 2);
    field.clickAt(3, 3);
    EXPECT_EQ(field.getSelectionStart(), 0);
    EXPECT_EQ(field.getSelectionEnd(), 7);
    // The first key replaces the selection, the second is inserted behind it: "xy", not "y".
    field.type({"x", "y"});
    EXPECT_STREQ(field.getText(), "xy");
    EXPECT_EQ(field.getCursor(), 2);
    // A single click places the cursor before the character whose right edge reaches it.
    field.clickAt(1 * kCharacter + 2, 1);
    // x 8 is past the right edge of "x" at 6 but within "y", which ends at 12, so the cursor goes
    // before "y".
    EXPECT_EQ(field.getCursor(), 1);
    EXPECT_EQ(field.getCursorX(), kCharacter);
}

TEST_F(fTextInputTest, EndScrollsHalfAFieldAndHomeBack) {
    Field field;
    field.setText(std::string(40, 'a').c_str());
    // 40 characters are 240 wide. Half of 67 is 33.5, so the offset becomes 206.5: it isn't
    // rounded to a whole pixel.
    field.type({kEnd});
    // x 240 lies beyond 65: the offset puts it half the 66 wide rectangle in.
    EXPECT_EQ(field.getScrollOffset(), 240 - 67 / 2.0);
    field.type({kHome});
    EXPECT_EQ(field.getScrollOffset(), 0);
}

TEST_F(fTextInputTest, ADragScrollsByHalfTheDistanceUpToTheEndLessTen) {
    Field field;
    field.setText(std::string(20, 'a').c_str()); // 120 wide
    const fRectangle box = field.getTextRectangle();
    const fPoint inside(box.left + 5, box.top + 2);
    // The press starts the tracking; without it, leaving the field would not be a drag.
    field.mouseDown(1, inside, 1);
    EXPECT_TRUE(field.getTracking());
    const fPoint outside(box.right + 100, box.top + 2);
    field.mouseMoved(outside);
    field.mouseExited(outside);
    EXPECT_TRUE(field.getDragAlarm().getRunning());
    // The tests send the ticks themselves instead of waiting for the alarm, so the number of steps
    // is exact.
    field.messageReceived(fEvents::TextInputDragTick, nullptr);
    // The pointer is 100 beyond the right edge, so each tick adds 50. The third would reach 150,
    // but the text is 120 wide and the limit is 120 - 10 = 110.
    EXPECT_EQ(field.getScrollOffset(), 50);
    field.messageReceived(fEvents::TextInputDragTick, nullptr);
    EXPECT_EQ(field.getScrollOffset(), 100);
    field.messageReceived(fEvents::TextInputDragTick, nullptr);
    EXPECT_EQ(field.getScrollOffset(), 110) << "at most W − 10";
    field.messageReceived(fEvents::TextInputDragTick, nullptr);
    EXPECT_EQ(field.getScrollOffset(), 110);
    EXPECT_GT(field.getSelectionEnd(), 10);
    // The release counts outside the field too, and has to stop the alarm there, or the text would
    // go on scrolling.
    field.mouseUp(1, outside, 1);
    EXPECT_FALSE(field.getDragAlarm().getRunning());
    // After the release a queued tick does nothing.
    field.messageReceived(fEvents::TextInputDragTick, nullptr);
    EXPECT_EQ(field.getScrollOffset(), 110);
}

TEST_F(fTextInputTest, TheCursorBlinksExactlyWhileFocusedActiveEnabledAndNotTracking) {
    // Each bit of the number is one condition, so the loop covers all 16 combinations. Only 7,
    // with focus, active and enabled set and tracking clear, lets the alarm run.
    for (int flags = 0; flags < 16; flags++) {
        const bool focus = flags & 1, active = flags & 2, enabled = flags & 4, tracking = flags & 8;
        SCOPED_TRACE(testing::Message() << "focus " << focus << " active " << active << " enabled "
                                        << enabled << " tracking " << tracking);
        Field field;
        field.setEnabled(enabled);
        field.setWindowActivated(active);
        field.setFocus(focus);
        // The press comes last, since a disabled field doesn't start tracking and the enabled
        // state must be set by then.
        if (tracking)
            field.mouseDown(1, field.getTextRectangle().getLeftTop(), 1);
        EXPECT_EQ(field.getBlinkAlarm().getRunning(), focus && active && enabled && !tracking);
    }
    // A tick queued before the alarm stopped leaves the cursor alone.
    Field field;
    field.setWindowActivated(true);
    field.setFocus(true);
    // The cursor is visible after gaining the focus, so one tick hides it. The tick after the
    // focus is lost would show it again if it weren't ignored.
    field.messageReceived(fEvents::TextInputTick, nullptr);
    EXPECT_FALSE(field.getCursorVisible());
    field.setFocus(false);
    field.messageReceived(fEvents::TextInputTick, nullptr);
    EXPECT_FALSE(field.getCursorVisible());
}

TEST_F(fTextInputTest, LosingTheFocusAfterAnEditRaisesOnceAndCollapsesTheSelection) {
    Field field;
    field.setFocus(true);
    field.type({"a", "b"});
    // Selects everything while the edit is still unreported, so one loss of focus has to do both:
    // raise the value and collapse the selection.
    field.clickAt(2, 3);
    EXPECT_NE(field.getSelectionStart(), field.getSelectionEnd());
    field.setFocus(false);
    field.setFocus(true);
    field.setFocus(false);
    // One value for two losses of focus: nothing was typed between them, so the second has nothing
    // to report.
    EXPECT_EQ(field.changes, std::vector<std::string>{"ab"});
    EXPECT_EQ(field.getSelectionStart(), field.getSelectionEnd());
}

TEST_F(fTextInputTest, CopyCutAndPasteGoThroughTheClipboard) {
    Field field;
    field.setText("hello world");
    // A double click at the start selects "hello", which Copy leaves in place for the Cut that
    // follows.
    field.clickAt(2, 2);
    field.messageReceived(fEvents::Copy, nullptr);
    EXPECT_EQ(clipboardText(), "hello");
    field.messageReceived(fEvents::Cut, nullptr);
    EXPECT_STREQ(field.getText(), " world");
    // Cut without a selection deletes the character at the cursor and copies nothing.
    field.messageReceived(fEvents::Cut, nullptr);
    EXPECT_STREQ(field.getText(), "world");
    EXPECT_EQ(clipboardText(), "hello");
    field.type({kEnd});
    field.messageReceived(fEvents::Paste, nullptr);
    EXPECT_STREQ(field.getText(), "worldhello");
    // Pasting moves the cursor behind the new text: 5 + 5 = 10.
    EXPECT_EQ(field.getCursor(), 10);
    // The stored byte count ends at the first NUL.
    putOnClipboard(std::string("ab\0cd", 5));
    // Only "ab" of the five bytes arrives: the NUL ends the text, so nothing after it is typed.
    field.messageReceived(fEvents::Paste, nullptr);
    EXPECT_STREQ(field.getText(), "worldhelloab");
}

TEST_F(fTextInputTest, APastedNewlineRaisesTheTextAsItStandsAndATabIsDropped) {
    Field field;
    field.type({"x"});
    putOnClipboard("ab\ncd\tef\n\n");
    field.messageReceived(fEvents::Paste, nullptr);
    EXPECT_STREQ(field.getText(), "xabcdef");
    // The first newline raises "xab", the second "xabcdef". The third follows without an edit and
    // raises nothing, just as pressing Enter twice does.
    EXPECT_EQ(field.changes, (std::vector<std::string>{"xab", "xabcdef"}));
    // The paste gives what typing the same keys gives.
    Field typed;
    typed.type({"x", "a", "b", kEnter, "c", "d", kTab, "e", "f", kEnter, kEnter});
    EXPECT_EQ(typed.changes, field.changes);
    EXPECT_EQ(typed.getCursor(), field.getCursor());
    // Keys in the pasted text act as typed: Home, then text at the start, Delete.
    putOnClipboard(kHome + "<" + kDelete + kEnd + ">" + kBackspace + kEuro);
    // From "xabcdef": Home and "<" give "<xabcdef", Delete takes the "x", End and ">" add a sign
    // that Backspace removes, and the euro sign closes the text.
    field.messageReceived(fEvents::Paste, nullptr);
    EXPECT_EQ(std::string(field.getText()), "<abcdef" + kEuro);
}

TEST_F(fTextInputTest, HiddenInputCopiesNothingAndReportsTheRealTextSilently) {
    // Both streams are captured before the first key, so anything printed while the hidden text is
    // typed, copied or reported is caught.
    testing_support::StreamCapture errors(STDERR_FILENO);
    testing_support::StreamCapture output(STDOUT_FILENO);
    // A known content shows that Copy left the clipboard alone; the real text and a row of
    // asterisks would both be seen.
    putOnClipboard("before");
    Field field;
    field.setHideInput(true);
    EXPECT_STREQ(field.getReplacementCharacter(), "*");
    field.type({"s", "e", "c", "r", "e", "t"});
    field.clickAt(2, 3);
    field.messageReceived(fEvents::Copy, nullptr);
    EXPECT_EQ(clipboardText(), "before");
    field.type({kEnd, kEnter});
    // Hiding changes the display and the clipboard, not the value: the event carries the text as
    // typed.
    EXPECT_EQ(field.changes, std::vector<std::string>{"secret"});
    // Hit testing counts the replacement character's width per character.
    field.clickAt(3 * kCharacter + 1, 1);
    EXPECT_EQ(field.getCursor(), 3);
    // The streams are put back before the searches below look through what was caught.
    errors.restore();
    output.restore();
    EXPECT_EQ(errors.text().find("secret"), std::string::npos);
    EXPECT_EQ(output.text().find("secret"), std::string::npos);
}

TEST_F(fTextInputTest, ADisabledFieldSwallowsKeysAndIgnoresClicks) {
    Field field;
    field.setEnabled(false);
    // True although nothing was typed: the key counts as used, so it isn't offered elsewhere. The
    // click is answered the same way but starts no tracking.
    EXPECT_TRUE(field.keyDown("a", 1));
    EXPECT_TRUE(field.mouseDown(1, field.getTextRectangle().getLeftTop(), 1));
    EXPECT_FALSE(field.getTracking());
    EXPECT_STREQ(field.getText(), "");
}

// --- In a shown window ---

class fTextInputWindowTest : public gui_testing::ShownWindowTest {
protected:
    // Coordinates are cut to whole pixels, and alpha is fixed at 255 so that comparisons look at
    // the colour alone.
    fColor at(double x, double y) const {
        rgb_color found = pixel(static_cast<int32>(x), static_cast<int32>(y));
        return fColor{found.red, found.green, found.blue, 255};
    }
};

TEST_F(fTextInputWindowTest, TheFieldDrawsItsBevelOutlineTextAndSelection) {
    auto* field = new fTextInput("Langer Text");
    field->setName("field");
    field->setWeights(0);
    field->setText("OK");
    show(field);
    // Activation is awaited first, so it can't arrive between two snapshots and change the look of
    // the field.
    waitUntilActive();
    fRectangle frame;
    locked([&] {
        frame = field->getObjectFrame();
        frame.insetBy(1, 1);
    });
    snapshot("unfocused");
    EXPECT_EQ(at(frame.right, frame.top + 5), fColor::White);
    EXPECT_EQ(at(frame.left + 5, frame.bottom), fColor::White);
    EXPECT_EQ(at(frame.left, frame.top + 5), (fColor{184, 184, 184, 255}));
    EXPECT_EQ(at(frame.left + 5, frame.top), (fColor{184, 184, 184, 255}));
    // This inner line shows the focus: grey here, and the navigation colour once the field has the
    // focus.
    EXPECT_EQ(at(frame.left + 1, frame.top + 5), (fColor{152, 152, 152, 255}));
    focus(field);
    snapshot("focused");
    EXPECT_EQ(at(frame.left + 1, frame.top + 5), fColor::KeyboardNavigation);
    // The text's first glyph box (black) starts one pixel into the text rectangle.
    const double textLeft = frame.left + 3 + 1;
    EXPECT_EQ(at(textLeft + 1, frame.top + 8), fColor::Black);
    // Select all: the glyphs turn white, the background black, exactly over the text.
    locked([&] { field->mouseDown(1, fPoint(textLeft + 2, frame.top + 5), 3); });
    // The button stays down while the pixels are read. No cursor blinks during tracking, so the
    // picture holds still.
    settle();
    EXPECT_EQ(at(textLeft + 1, frame.top + 8), fColor::White);
    // The band runs from the text rectangle's left to x 18 in it: the gap behind "K" turns
    // black, the next column stays white.
    EXPECT_EQ(at(textLeft - 1, frame.top + 12), fColor::Black);
    // textLeft is already one pixel into the text rectangle, so 17 more is x 18, the last black
    // column.
    EXPECT_EQ(at(textLeft + 17, frame.top + 12), fColor::Black);
    EXPECT_EQ(at(textLeft + 18, frame.top + 12), fColor::White);
    // The button is released before the field is disabled, which ends the tracking in the normal
    // way. Losing the focus then collapses the selection.
    locked([&] {
        field->mouseUp(1, fPoint(textLeft + 2, frame.top + 5), 3);
        field->setEnabled(false);
        field->setFocus(false);
    });
    settle();
    snapshot("disabled");
    // The same glyph pixel was black when enabled and white when selected; grey shows that the
    // disabled text is drawn without the selection.
    EXPECT_EQ(at(textLeft + 1, frame.top + 8), (fColor{120, 120, 120, 255}));
}

} // namespace
