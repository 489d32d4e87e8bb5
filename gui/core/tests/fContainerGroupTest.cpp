// Containers and groups without a window: the tree links, hit tests, searches, what is passed
// down, updates, insertion and removal, the activation sets and drawing.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BList.h"
#include "BMessage.h"
#include "GuiTestSupport.h"
#include "fArgument.h"
#include "fContainer.h"
#include "fEventCodes.h"
#include "fVerticalGroup.h"

namespace {

using gui_testing::ProbeObject;
using gui_testing::RecordingContext;

// Builds small trees of probe objects under groups and containers and calls them directly, so each
// effect can be checked at once without a window or its thread. The probes log the messages that
// reach them and a recording context notes the drawing calls, which tests clear after their setup.
// Children made with new belong to the group or container that takes them, while a child that is
// refused or removed stays with the test. Expected sizes rest on a border of 1 on each side and a
// gap of 2 between children, unless a test sets other borders.
class TestContainer : public fContainer {
public:
    VORN_CLASS_INFO(TestContainer, fContainer)
};

// Two classes of one activation set, and one outside it.
class RadioProbe : public ProbeObject {
public:
    using ProbeObject::ProbeObject;
    VORN_CLASS_INFO(RadioProbe, ProbeObject)
};

// Deriving from RadioProbe puts this class in the activation set too: activating a plain
// RadioProbe must deactivate it, although its own class name differs.
class SpecialRadioProbe : public RadioProbe {
public:
    using RadioProbe::RadioProbe;
    VORN_CLASS_INFO(SpecialRadioProbe, RadioProbe)
};

// Shares just ProbeObject with the radios, which is not enough to join their set, so it must
// receive neither activation nor deactivation.
class OtherProbe : public ProbeObject {
public:
    using ProbeObject::ProbeObject;
    VORN_CLASS_INFO(OtherProbe, ProbeObject)
};

// Calls a method the way a script does, with the objects as the first arguments and the text, if
// there is one, as the last.
fReturnValue callWithObjects(fObject& object, const char* method, std::vector<fClassInfo*> objects,
                             const char* text = nullptr) {
    // The list holds bare pointers, so this vector keeps the arguments alive until doMethod has
    // returned. When it grows it moves the unique_ptrs and not the arguments, so pointers already
    // in the list stay valid.
    std::vector<std::unique_ptr<fArgument>> owned;
    BList arguments;
    for (fClassInfo* argument : objects) {
        owned.push_back(std::make_unique<fArgument>(argument));
        arguments.AddItem(owned.back().get());
    }
    // A null text adds no argument at all, which is what a method that takes a single object
    // needs.
    if (text != nullptr) {
        owned.push_back(std::make_unique<fArgument>(text));
        arguments.AddItem(owned.back().get());
    }
    return object.doMethod(method, arguments);
}

// Reduces a probe's log to the codes of the messages it received, in order: "received fACT"
// becomes "fACT", and other log entries are dropped.
std::vector<std::string> receivedOf(const ProbeObject& object) {
    std::vector<std::string> received;
    for (const std::string& entry : object.log()) {
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. The prefix with its space is nine characters long, hence the substr(9).
        if (entry.rfind("received ", 0) == 0)
            received.push_back(entry.substr(9));
    }
    return received;
}

TEST(fGroupHitTest, BorderStripAnswersNullWhereAChildReaches) {
    fHorizontalGroup group;
    auto* child = new ProbeObject;
    // With updates off, adding the child and sizing the group start no layout that would move the
    // child away from (0, 0).
    group.disableUpdates();
    group.addObject(child);
    group.setSize({20, 20});
    child->setSize({20, 20}); // the child's frame reaches into the group's border
    // A group of 20 by 20 covers 0 to 19 on each axis, so x = 0 and the corner (19, 19) both lie
    // in its border of 1. The border is decided before the children, so null comes back although
    // the child covers both points.
    EXPECT_EQ(group.containsPoint({0, 5}), nullptr);
    EXPECT_EQ(group.containsPoint({19, 19}), nullptr);
    EXPECT_EQ(group.containsPoint({5, 5}), child);
    // Inside the group, outside every child's inner frame: the group itself.
    child->setSize({4, 4});
    // The child now covers 0 to 3, so (10, 10) misses it and the group answers for itself.
    EXPECT_EQ(group.containsPoint({10, 10}), &group);
}

TEST(fGroupHitTest, ContainerChildAnswersInTheContainersBorder) {
    TestContainer container;
    container.setBorders(3);
    auto* child = new ProbeObject;
    container.setObject(child);
    container.setSize({20, 20});
    // Without a border of its own the child's inner frame is its whole frame, so it can be hit
    // right up to its edge.
    child->setBorders(0);
    child->setPosition({0, 0});
    child->setSize({20, 20});
    // The point lies in the container's border of 3, yet the child answers. A group would give
    // null here, so the two hit tests must not be merged.
    EXPECT_EQ(container.containsPoint({1, 1}), child);
    child->setSize({2, 2});
    EXPECT_EQ(container.containsPoint({10, 10}), &container);
    // The child has shrunk to 0 to 1 on each axis. The container's inner frame is 3 to 16, so (10,
    // 10) gives the container, while x = 1 is border that no child covers and gives null.
    EXPECT_EQ(container.containsPoint({1, 10}), nullptr);
}

// The downward search looks through a whole subtree. The upward one climbs from parent to parent
// and is told which child it comes from, so that this child's subtree is not searched twice.
TEST(fGroupSearchTest, SearchesSkipTheChildTheyCameFrom) {
    fVerticalGroup root;
    auto* left = new fHorizontalGroup;
    auto* right = new fHorizontalGroup;
    auto* deep = new ProbeObject("deep");
    auto* target = new ProbeObject("target");
    left->addObject(deep);
    right->addObject(target);
    root.addObject(left);
    root.addObject(right);

    // Searching by name gives the object found or null; searching by pointer just tells whether
    // the object is in the tree.
    EXPECT_EQ(root.findObject("target"), target);
    EXPECT_TRUE(root.findObject(target));
    // From the deep widget up and across into the sibling subtree.
    EXPECT_EQ(deep->upFindObject("target", nullptr), target);
    EXPECT_TRUE(deep->upFindObject(target, nullptr));
    // Coming from the right subtree, the root does not search it again.
    EXPECT_EQ(root.upFindObject("target", right), nullptr);
    // Target sits in the skipped subtree and root has no parent to ask next, so the search ends
    // without a result. Deep sits in the other subtree and is still found from the same starting
    // child.
    EXPECT_FALSE(root.upFindObject(target, right));
    EXPECT_EQ(root.upFindObject("deep", right), deep);
}

TEST(fGroupPropagationTest, BordersEnabledStateAndDrawingContextReachEveryDescendant) {
    RecordingContext context;
    fVerticalGroup root;
    auto* nested = new fHorizontalGroup;
    auto* deep = new ProbeObject;
    auto* leaf = new ProbeObject;
    nested->addObject(deep);
    root.addObject(nested);
    root.addObject(leaf);

    // Set after the tree is complete, so the value has to travel through nested to reach deep, two
    // levels down.
    root.setBorders(0);
    for (fObject* object : std::vector<fObject*>{&root, nested, deep, leaf}) {
        EXPECT_EQ(object->getHorizontalBorder(), 0);
        EXPECT_EQ(object->getVerticalBorder(), 0);
    }
    root.setDrawingContext(&context);
    EXPECT_EQ(deep->getDrawingContext(), &context);

    // A disabled group disables what it is given; enabling it enables every child.
    root.setEnabled(false);
    EXPECT_FALSE(deep->getEnabled());
    auto* added = new ProbeObject;
    root.addObject(added);
    EXPECT_FALSE(added->getEnabled());
    root.setEnabled(true);
    EXPECT_TRUE(added->getEnabled());
    EXPECT_TRUE(deep->getEnabled());

    // An enabled group leaves a child's own flag alone.
    auto* disabled = new ProbeObject;
    // The flag is cleared before the insertion, so it is the insertion that must leave it alone.
    disabled->setEnabled(false);
    root.addObject(disabled);
    EXPECT_FALSE(disabled->getEnabled());
    // This child joined after the context was set on root, so it can have got the context just by
    // being added.
    EXPECT_EQ(added->getDrawingContext(), &context);
}

// The first call changes the child and the second changes nothing, yet both answer false. A caller
// therefore cannot learn from the group's result whether something below it changed.
TEST(fGroupPropagationTest, ActivationChangesReachTheChildrenButTheGroupAnswersFalse) {
    fHorizontalGroup group;
    auto* child = new ProbeObject;
    group.addObject(child);
    EXPECT_FALSE(group.setWindowActivated(true));
    EXPECT_TRUE(child->getWindowActivated());
    EXPECT_FALSE(group.setWindowActivated(true));
    // A group does not take the focus: the request is refused and leaves no trace in getFocus.
    EXPECT_FALSE(group.setFocus(true));
    EXPECT_FALSE(group.getFocus());
}

TEST(fGroupUpdateTest, DisabledUpdatesLayOutNothingUntilAsked) {
    fHorizontalGroup group;
    group.disableUpdates();
    std::vector<ProbeObject*> children;
    for (int index = 0; index < 10; index++) {
        // The three equal sizes leave the layout no choice, so each child takes exactly 8 by 8
        // plus its border of 1 on each side, which makes 10 by 10.
        children.push_back(new ProbeObject(nullptr, {8, 8}, {8, 8}, {8, 8}));
        group.addObject(children.back());
    }
    // Just the group's own borders, 1 + 1 on each axis; none of the ten children has been counted
    // yet.
    EXPECT_EQ(group.getMinimumSize(), fPoint(2, 2));
    EXPECT_EQ(children[9]->getPosition(), fPoint(0, 0));
    group.enableUpdates(true);
    // Turning updates on again does not lay anything out by itself. The children stay where they
    // were until an update is asked for and a size is set.
    EXPECT_EQ(children[9]->getPosition(), fPoint(0, 0));
    group.updateIfNeeded(); // no parent: the limits only
    // Ten children of 10 make 100, nine gaps of 2 make 18 and the group's borders make 2, so the
    // width is 120; the height is 10 + 2 = 12.
    EXPECT_EQ(group.getMinimumSize(), fPoint(10 * 10 + 9 * 2 + 2, 12));
    group.setSize(group.getMinimumSize());
    // Each child starts 12 after the one before it, 10 for the child and 2 for the gap, so the
    // last one stands at 1 + 108 = 109.
    EXPECT_EQ(children[9]->getPosition(), fPoint(1 + 9 * 12, 1));
}

TEST(fGroupChildrenTest, InsertionAtTheCountAppendsAndBeyondItIsRefused) {
    fHorizontalGroup group;
    auto* first = new ProbeObject("first");
    group.addObject(first);
    auto* appended = new ProbeObject("appended");
    // The group holds one child, so index 1 equals the count and appends. The script passes the
    // index as text, which is converted on the way.
    EXPECT_TRUE(callWithObjects(group, "InsertObject", {appended}, "1").getValid());
    EXPECT_EQ(group.getObject(1), appended);

    // This object lives on the stack, so the refusals matter: a group that took it would later
    // delete memory that did not come from new.
    ProbeObject beyond("beyond");
    // The count is 2 by now, so index 2 would still append and 3 is the first one refused. A
    // refusal must leave the object's parent and the count unchanged.
    EXPECT_FALSE(group.insertObject(&beyond, 3));
    EXPECT_FALSE(group.insertObject(&beyond, -1));
    EXPECT_FALSE(callWithObjects(group, "InsertObject", {&beyond}, "3").getValid());
    EXPECT_EQ(beyond.getParent(), nullptr);
    EXPECT_EQ(group.getObjectCount(), 2u);

    auto* front = new ProbeObject("front");
    EXPECT_TRUE(group.insertObject(front, 0));
    auto* after = new ProbeObject("after");
    group.insertObjectAfter(after, front);
    auto* before = new ProbeObject("before");
    group.insertObjectBefore(before, appended);
    auto* stranger = new ProbeObject("stranger");
    group.insertObjectBefore(stranger, &beyond); // not a child: appended
    std::vector<std::string> names;
    // An index past the last child gives null, which ends the loop.
    for (unsigned long index = 0; fObject* child = group.getObject(index); index++)
        names.push_back(child->getName());
    // From first, appended the list grows to front, first, appended, then after goes in behind
    // front, before goes in ahead of appended, and stranger lands at the end.
    EXPECT_EQ(names, (std::vector<std::string>{"front", "after", "first", "before", "appended",
                                               "stranger"}));
    EXPECT_EQ(group.getObjectIndex(stranger), 5);
    EXPECT_EQ(group.getObjectIndex(&beyond), -1);
}

TEST(fGroupChildrenTest, RemovalGivesTheChildBackAloneAndRefusesStrangers) {
    RecordingContext context;
    // Held by a pointer so that the group can be destroyed in the middle of the test, while the
    // removed child lives on.
    auto group = std::make_unique<fHorizontalGroup>();
    group->setDrawingContext(&context);
    auto* child = new ProbeObject;
    group->addObject(child);
    EXPECT_TRUE(group->removeObject(child));
    // The test may take ownership just now: until removeObject succeeded the child belonged to the
    // group, and two owners would delete it twice.
    std::unique_ptr<ProbeObject> removed(child);
    EXPECT_EQ(removed->getParent(), nullptr);
    EXPECT_EQ(removed->getDrawingContext(), nullptr);

    ProbeObject stranger;
    EXPECT_FALSE(group->removeObject(nullptr));
    EXPECT_FALSE(group->removeObject(&stranger));
    EXPECT_FALSE(callWithObjects(*group, "RemoveObject", {&stranger}).getValid());
    group.reset(); // does not delete the removed child
    // Reading the child after the group is gone would touch freed memory if the group had kept it
    // among its own.
    EXPECT_EQ(removed->getParent(), nullptr);
}

TEST(fGroupChildrenTest, ContainerRemovalClearsParentAndContextAndSetObjectDeletesTheOld) {
    RecordingContext context;
    TestContainer container;
    container.setDrawingContext(&context);
    auto* child = new ProbeObject;
    container.setObject(child);
    EXPECT_EQ(child->getParent(), &container);
    EXPECT_EQ(child->getDrawingContext(), &context);
    // removeObject hands the child back to the caller, who then has to delete it; the container
    // forgets it.
    std::unique_ptr<fObject> removed(container.removeObject());
    ASSERT_EQ(removed.get(), child);
    EXPECT_EQ(removed->getParent(), nullptr);
    EXPECT_EQ(removed->getDrawingContext(), nullptr);
    EXPECT_EQ(container.getObject(), nullptr);

    // The old child is deleted (the sanitizer sees it), the same one given again is kept.
    container.setObject(new ProbeObject);
    auto* kept = new ProbeObject;
    container.setObject(kept);
    container.setObject(kept);
    EXPECT_EQ(container.getObject(), kept);
    EXPECT_EQ(kept->getParent(), &container);
}

// Spreads the set over two levels: root holds first, inner and second, and inner holds nested,
// special and other. An activation sent to root therefore has to reach into inner as well.
class fGroupActivationTest : public testing::Test {
protected:
    // The member initialisers have already made the objects. Adding them here passes them to root
    // and inner, so the fixture needs no destructor.
    fGroupActivationTest() {
        inner->addObject(nestedRadio);
        inner->addObject(special);
        inner->addObject(other);
        root.addObject(firstRadio);
        root.addObject(inner);
        root.addObject(secondRadio);
    }

    // Sends the activation straight to root, so its effects can be read on return. A null pointer
    // or name leaves its field out of the message altogether, instead of adding an empty one.
    void activate(const void* pointer, const char* name) {
        BMessage message(fEvents::RouteMessage);
        if (pointer != nullptr)
            message.AddPointer(fFields::SourcePointer, pointer);
        if (name != nullptr)
            message.AddString(fFields::SourceName, name);
        root.messageReceived(fEvents::Activate, &message);
    }

    // Logs pile up over a test, so they have to be emptied between two activations for an exact
    // comparison.
    void clearLogs() {
        for (ProbeObject* object :
             std::vector<ProbeObject*>{firstRadio, secondRadio, nestedRadio, special, other})
            object->clearLog();
    }

    fVerticalGroup root;
    fHorizontalGroup* inner = new fHorizontalGroup;
    RadioProbe* firstRadio = new RadioProbe("first");
    RadioProbe* secondRadio = new RadioProbe("second");
    RadioProbe* nestedRadio = new RadioProbe("nested");
    SpecialRadioProbe* special = new SpecialRadioProbe("special");
    OtherProbe* other = new OtherProbe("other");
};

TEST_F(fGroupActivationTest, SourceIsActivatedAfterEveryOtherOfItsClassBelowIsDeactivated) {
    // The set follows from the source's class, RadioProbe: first, nested and special are
    // deactivated, special through its base class, and other is left alone.
    activate(secondRadio, nullptr);
    EXPECT_EQ(receivedOf(*secondRadio), std::vector<std::string>{"fACT"});
    EXPECT_EQ(receivedOf(*firstRadio), std::vector<std::string>{"fDAC"});
    EXPECT_EQ(receivedOf(*nestedRadio), std::vector<std::string>{"fDAC"});
    EXPECT_EQ(receivedOf(*special), std::vector<std::string>{"fDAC"});
    EXPECT_TRUE(receivedOf(*other).empty());

    // By name when there is no pointer.
    clearLogs();
    activate(nullptr, "nested");
    EXPECT_EQ(receivedOf(*nestedRadio), std::vector<std::string>{"fACT"});
    EXPECT_EQ(receivedOf(*secondRadio), std::vector<std::string>{"fDAC"});
}

TEST_F(fGroupActivationTest, PointersOutsideTheSubtreeFallBackToTheNameOrAreIgnored) {
    // The address of an object that has been destroyed.
    alignas(RadioProbe) unsigned char storage[sizeof(RadioProbe)];
    // Built in the local buffer and ended by an explicit destructor call, so the address stays
    // readable as a number while no object lives there. The group must compare such a pointer and
    // not follow it.
    auto* stale = new (storage) RadioProbe("gone");
    stale->~RadioProbe();
    const void* staleAddress = storage;
    // A living radio outside the tree: its address is valid, but root must not accept it as a
    // source.
    RadioProbe foreign("foreign");

    struct Case {
        const void* pointer;
        const char* name;
        RadioProbe* activated; // null: nothing happens
    };
    const Case cases[] = {
        {staleAddress, "first", firstRadio}, {&foreign, "second", secondRadio},
        {&foreign, nullptr, nullptr},        {staleAddress, "gone", nullptr},
        {nullptr, nullptr, nullptr},
    };
    // With the stale address and "first", the name decides: first gets fACT, second and nested get
    // fDAC. With foreign and no name, all three logs must stay empty.
    for (const Case& entry : cases) {
        clearLogs();
        activate(entry.pointer, entry.name);
        for (RadioProbe* radio : {firstRadio, secondRadio, nestedRadio}) {
            std::vector<std::string> expected;
            if (entry.activated != nullptr)
                expected.push_back(radio == entry.activated ? "fACT" : "fDAC");
            EXPECT_EQ(receivedOf(*radio), expected) << (entry.name ? entry.name : "(none)");
        }
    }
    EXPECT_TRUE(receivedOf(foreign).empty());
}

TEST(fGroupDrawingTest, BackgroundFirstThenChildrenInOrderEachWithTheUpdateRegionAsClip) {
    RecordingContext context;
    fHorizontalGroup group;
    group.setDrawingContext(&context);
    auto* first = new ProbeObject(nullptr, {8, 8}, {8, 8}, {8, 8});
    auto* second = new ProbeObject(nullptr, {8, 8}, {8, 8}, {8, 8});
    first->setTextColor(fColor(255, 0, 0, 255));
    second->setTextColor(fColor(0, 0, 255, 255));
    group.addObject(first);
    group.addObject(second);
    group.setSize(group.getPreferredSize()); // (24, 12)
    group.setPosition({10, 20});
    // Adding and sizing may already have drawn something; the indexes below count from the
    // drawObject call.
    context.calls.clear();

    fRectangle everything(0, 0, 100, 100);
    group.drawObject(fRegion(everything), true);
    // The checks below index up to calls[4], so a shorter record has to end the test here.
    ASSERT_GE(context.calls.size(), 5u);
    // The background within the inner frame only, before any child.
    EXPECT_EQ(context.calls[0].kind, "fillRegion");
    // The group's frame is (10, 20) to (33, 31), from its position and its size of 24 by 12. Its
    // border of 1 taken off each side leaves (11, 21) to (32, 30).
    EXPECT_EQ(context.calls[0].rectangle, fRectangle(11, 21, 32, 30));
    EXPECT_EQ(context.calls[0].back, fColor(216, 216, 216, 255));
    std::vector<std::string> kinds;
    for (const RecordingContext::Call& call : context.calls)
        kinds.push_back(call.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"fillRegion", "setClippingRegion", "fillRectangle",
                                               "setClippingRegion", "fillRectangle"}));
    // The clip is the whole update region, not cut down to the child's frame.
    EXPECT_EQ(context.calls[1].rectangle, everything);
    // The text colours set above tell the two fills apart and so prove the order of the children.
    EXPECT_EQ(context.calls[2].front, fColor(255, 0, 0, 255));
    EXPECT_EQ(context.calls[4].front, fColor(0, 0, 255, 255));
    EXPECT_EQ(context.depth, 0);
}

TEST(fGroupDrawingTest, SameColouredChildGroupIsFilledOnlyOnAPlainRedraw) {
    struct Case {
        bool remember;
        fColor background;
        int fills;
    };
    const Case cases[] = {
        {true, fColor(216, 216, 216, 255), 1},  // a full redraw after layout: parent only
        {false, fColor(216, 216, 216, 255), 2}, // a plain redraw fills the child group too
        {true, fColor(1, 2, 3, 255), 2},        // another colour is always filled
    };
    for (const Case& entry : cases) {
        RecordingContext context;
        fVerticalGroup parent;
        parent.setDrawingContext(&context);
        auto* nested = new fHorizontalGroup;
        nested->setBackgroundColor(entry.background);
        nested->addObject(new ProbeObject(nullptr, {6, 6}, {6, 6}, {6, 6}));
        parent.addObject(nested);
        // The size comes from the layout, so the nested group gets a frame with something inside.
        // Without one it would draw no background and the counts would mean nothing.
        parent.setSize(parent.getPreferredSize());
        context.calls.clear();
        parent.drawObject(fRegion(fRectangle(0, 0, 50, 50)), entry.remember);
        EXPECT_EQ(context.callsOf("fillRegion").size(), static_cast<size_t>(entry.fills))
            << entry.remember;
    }
}

TEST(fGroupDrawingTest, ChildrenOutsideTheRegionAreNotDrawnAndInvalidFramesDrawNothing) {
    RecordingContext context;
    fHorizontalGroup group;
    group.setDrawingContext(&context);
    auto* left = new ProbeObject(nullptr, {8, 8}, {8, 8}, {8, 8});
    auto* right = new ProbeObject(nullptr, {8, 8}, {8, 8}, {8, 8});
    group.addObject(left);
    group.addObject(right);
    group.setSize(group.getPreferredSize()); // left at x 1–10, right at 13–22
    context.calls.clear();
    // The region spans x 14 to 20. It meets the right child at 13 to 22 and misses the left one at
    // 1 to 10, so one fill is expected.
    group.drawObject(fRegion(fRectangle(14, 0, 20, 5)), false);
    EXPECT_EQ(context.callsOf("fillRectangle").size(), 1u);
    // A plain redraw, with false as the second argument, leaves no clipping region behind in the
    // child.
    EXPECT_EQ(right->getClippingRegion(), nullptr);

    fHorizontalGroup empty;
    empty.setDrawingContext(&context);
    empty.setBorders(5); // (2, 2) inset by 5: nothing inside
    // The context is shared with the first half of the test, so its record must be emptied before
    // the second drawing.
    context.passRegions.clear();
    empty.drawObject(fRegion(fRectangle(0, 0, 9, 9)), false);
    EXPECT_TRUE(context.passRegions.empty());
}

} // namespace
