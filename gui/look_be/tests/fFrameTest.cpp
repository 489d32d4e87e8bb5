// The library's frame, through the look's: the label follows the frame (moves, enabling,
// window attachment, searches, hit tests), is replaced, removed and kept, and the "Label"
// script method takes only on-screen objects.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PrintValues.h"
#include "RecordingContext.h"
#include "ScriptCall.h"
#include "ShownWindowTest.h"
#include "fBeFrame.h"
#include "fFont.h"
#include "fLabel.h"

namespace {

using gui_testing::RecordingContext;
using gui_testing::ShownWindowTest;

// A label that notes its attachment, detachment and deletion in a shared log.
class LoggingLabel : public fLabel {
public:
    LoggingLabel(const char* text, std::vector<std::string>* log) : fLabel(text), log(log) {}
    // The body runs before the fLabel part is destroyed, so note can still read the text through
    // getLine.
    ~LoggingLabel() override { note("deleted"); }
    VORN_CLASS_INFO(LoggingLabel, fLabel)
    LoggingLabel() : fLabel("") {}

    void attachedToWindow(fWindow* window) override {
        // The base call comes first, so a note says the library's own step has finished.
        fLabel::attachedToWindow(window);
        note("attached");
    }
    void detachedFromWindow() override {
        fLabel::detachedFromWindow();
        note("detached");
    }

private:
    void note(const char* what) {
        // A label made by the default constructor has no log and notes nothing.
        if (log != nullptr)
            log->push_back(std::string(firstLine()) + " " + what);
    }
    const char* firstLine() const {
        const fLine* found = getLine(0);
        return found != nullptr ? found->getText() : "";
    }

    std::vector<std::string>* log = nullptr;
};

class fFrameTest : public ShownWindowTest {};

TEST_F(fFrameTest, TheLabelMovesWithTheFrameWhateverItsOwnPosition) {
    fBeFrame frame(nullptr);
    auto* label = new fLabel("Label");
    frame.setLabel(label);
    for (fPoint own : {fPoint(0, 0), fPoint(40, 17)}) {
        SCOPED_TRACE(testing::PrintToString(own));
        label->setPosition(own);
        fPoint before = frame.getPosition();
        // The frame moves on in each round, so the second round starts from where the first left
        // it. The label shifts by the same amount: from (40, 17) it goes to (45, 20).
        frame.setPosition(before + fPoint(5, 3));
        EXPECT_EQ(label->getPosition(), own + fPoint(5, 3));
    }
}

TEST_F(fFrameTest, ALabelTakesTheFramesStateWhenSet) {
    fBeFrame frame(nullptr);
    RecordingContext context;
    frame.setDrawingContext(&context);
    // Disabled before the label exists, so the label can only learn this state from setLabel. The
    // later setEnabled(true) checks the other way, a change passed on to a label already held.
    frame.setEnabled(false);
    auto* label = new fLabel("Label");
    frame.setLabel(label);
    EXPECT_FALSE(label->getEnabled());
    EXPECT_EQ(label->getParent(), &frame);
    EXPECT_EQ(label->getDrawingContext(), &context);
    frame.setEnabled(true);
    EXPECT_TRUE(label->getEnabled());
}

TEST_F(fFrameTest, ReplacingTheLabelInAShownWindowDeletesTheOldOneBeforeTheNewOneIsAttached) {
    std::vector<std::string> log;
    auto* frame = new fBeFrame(nullptr);
    frame->setLabel(new LoggingLabel("old", &log));
    show(frame);
    locked([&] {
        // Drops what the old label noted while the window was being shown, leaving only the
        // replacement's own events to compare.
        log.clear();
        frame->setLabel(new LoggingLabel("new", &log));
    });
    settle();
    locked([&] {
        EXPECT_EQ(log, (std::vector<std::string>{"old detached", "old deleted", "new attached"}));
        EXPECT_EQ(frame->getLabel()->getWindow(), window);
        // The log goes before the window does.
        frame->setLabel(nullptr);
    });
}

TEST_F(fFrameTest, SearchesAndHitTestsReachTheLabelBeforeTheChild) {
    fBeFrame frame(nullptr);
    auto* child = new fLabel("Child");
    child->setName("child");
    frame.setObject(child);
    auto* label = new fLabel("Label");
    label->setName("caption");
    frame.setLabel(label);
    EXPECT_EQ(frame.findObject("caption"), label);
    EXPECT_TRUE(frame.findObject(label));
    EXPECT_EQ(child->upFindObject("caption", nullptr), label);
    EXPECT_TRUE(child->upFindObject(label, nullptr));
    EXPECT_EQ(label->upFindObject("child", nullptr), child);

    // Hit tests depend on sizes and positions, so the frame is laid out first. The name and
    // pointer searches above need no layout.
    frame.setSize(frame.getPreferredSize());
    // Over both, the label answers.
    label->setPosition(child->getPosition());
    fPoint inBoth = child->getPosition() + fPoint(2, 2);
    EXPECT_EQ(frame.containsPoint(inBoth), label);
    fRectangle childFrame = child->getObjectFrame();
    // The label now shares the child's top left corner, so the child answers at its own last
    // corner only because the label ends short of it. Texts that change the two sizes can break
    // this.
    EXPECT_EQ(frame.containsPoint(fPoint(childFrame.right - 1, childFrame.bottom - 1)), child);
}

TEST_F(fFrameTest, TheLabelScriptMethodTakesOnlyOnScreenObjects) {
    fBeFrame frame(nullptr);
    auto* label = new fLabel("Label");
    EXPECT_TRUE(gui_testing::callMethod(frame, "Label", {}, label));
    EXPECT_EQ(frame.getLabel(), label);
    fFont font;
    // The font lives on the stack, so the frame must not take it over. A refused call must also
    // leave the label set before in place.
    EXPECT_FALSE(gui_testing::callMethod(frame, "Label", {}, &font));
    EXPECT_EQ(frame.getLabel(), label);
    EXPECT_TRUE(gui_testing::callMethod(frame, "Text", {"Name"}));
    EXPECT_STREQ(frame.getText(), "Name");
}

TEST_F(fFrameTest, ARemovedLabelBelongsToNoFrame) {
    // Both the context and the pointer are declared outside the inner block. The label therefore
    // outlives the frame, and a stale link would show in the checks after the block.
    RecordingContext context;
    std::unique_ptr<fObject> removed;
    {
        fBeFrame frame(nullptr);
        frame.setDrawingContext(&context);
        frame.setLabel(new fLabel("Label"));
        // removeLabel hands the label over to the caller, who must delete it; a second call finds
        // nothing and returns null.
        removed.reset(frame.removeLabel());
        ASSERT_NE(removed, nullptr);
        EXPECT_EQ(frame.getLabel(), nullptr);
        EXPECT_EQ(frame.removeLabel(), nullptr);
    }
    // The frame is gone; the label points into nothing of it.
    EXPECT_EQ(removed->getParent(), nullptr);
    EXPECT_EQ(removed->getDrawingContext(), nullptr);
}

TEST_F(fFrameTest, SettingTheHeldLabelAgainKeepsIt) {
    std::vector<std::string> log;
    fBeFrame frame(nullptr);
    auto* label = new LoggingLabel("kept", &log);
    frame.setLabel(label);
    // The same pointer comes in again. Deleting the held label before storing the new one would
    // leave the frame with a dangling pointer; the empty log shows that no deletion happened.
    frame.setLabel(label);
    EXPECT_EQ(frame.getLabel(), label);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(label->getParent(), &frame);
    frame.setLabel(nullptr);
    // Only the deletion is noted, since this frame was never in a window and there is nothing to
    // detach from.
    EXPECT_EQ(log, (std::vector<std::string>{"kept deleted"}));
}

} // namespace
