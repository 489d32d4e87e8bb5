// The on-screen object without a window: defaults, the size model, updates climbing the tree,
// redraw regions, script methods, setters given what the object holds, and search.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BList.h"
#include "GuiTestSupport.h"
#include "fArgument.h"
#include "fFont.h"
#include "fImage.h"

namespace {

using gui_testing::ProbeObject;
using gui_testing::RecordingContext;

// A group that counts the updates its children pass up.
class CountingParent : public fHorizontalGroup {
public:
    // Does not call the base, so the climb ends here and the children are not laid out again.
    // Their sizes stay as the test set them.
    void updateIfNeeded() override { updates++; }
    int updates = 0;
};

// Calls a script method with text arguments; the result's validity.
bool call(fObject& object, const char* method, std::vector<const char*> texts) {
    // The list holds bare pointers, so this vector must keep the arguments alive until doMethod
    // has returned.
    std::vector<std::unique_ptr<fArgument>> owned;
    BList arguments;
    for (const char* text : texts) {
        owned.push_back(std::make_unique<fArgument>(text));
        arguments.AddItem(owned.back().get());
    }
    // Only the validity is passed on. What the method did is read from the object afterwards.
    return object.doMethod(method, arguments).getValid();
}

TEST(fObjectSizeTest, FreshObjectHoldsTheDefaults) {
    // With content sizes of zero the limits show the borders alone: 0 plus twice the default
    // border of 1 gives 2 each way.
    ProbeObject object(nullptr, {0, 0}, {0, 0}, {0, 0}); // the base hooks' content sizes
    EXPECT_EQ(object.getMinimumSize(), fPoint(2, 2));
    EXPECT_EQ(object.getPreferredSize(), fPoint(2, 2));
    EXPECT_EQ(object.getMaximumSize(), fPoint(2, 2));
    EXPECT_EQ(object.getSize(), fPoint(2, 2));
    EXPECT_EQ(object.getPosition(), fPoint(0, 0));
    EXPECT_EQ(object.getHorizontalWeight(), 100);
    EXPECT_EQ(object.getVerticalWeight(), 100);
    EXPECT_EQ(object.getHorizontalBorder(), 1);
    EXPECT_EQ(object.getVerticalBorder(), 1);
    EXPECT_EQ(object.getTextColor(), fColor(0, 0, 0, 255));
    EXPECT_EQ(object.getBackgroundColor(), fColor(216, 216, 216, 255));
    EXPECT_TRUE(object.getEnabled());
    EXPECT_FALSE(object.getFocus());
    EXPECT_EQ(object.getFont(), nullptr);
    EXPECT_EQ(object.getName(), nullptr);
}

TEST(fObjectSizeTest, LimitsAddTwiceTheBordersMadeWhole) {
    // The stored limit is the content size plus twice the border plus 0.5, cut to a whole number.
    // With a border of 1, 10.4 gives trunc(12.9) = 12 and 3.5 gives trunc(6.0) = 6.
    struct Case {
        double border;
        fPoint content;
        fPoint stored;
    };
    const Case cases[] = {
        {1.0, {10.4, 3.5}, {12, 6}},
        {0.25, {10.4, 3.5}, {11, 4}}, // trunc(10.9 + 0.5), trunc(4.0 + 0.5)
        {0.0, {-2.5, 7.49}, {-2, 7}}, // towards zero
    };
    for (const Case& entry : cases) {
        ProbeObject object;
        // The borders go in before the content sizes, so the three setters below already work with
        // the border of this case.
        object.setBorders(entry.border);
        object.setMinimumSize(entry.content);
        object.setPreferredSize(entry.content);
        object.setMaximumSize(entry.content);
        EXPECT_EQ(object.getMinimumSize(), entry.stored) << entry.border;
        EXPECT_EQ(object.getPreferredSize(), entry.stored) << entry.border;
        EXPECT_EQ(object.getMaximumSize(), entry.stored) << entry.border;
    }
}

// Widening the horizontal border from 1 to 3 adds 4 to the three widths: 7, 12 and 22 become 11,
// 16 and 26. The heights stay at 7, 12 and 22. The current width of 12 still lies within the new
// limits and is left as it is.
TEST(fObjectSizeTest, BorderChangeWidensTheLimitsButNotTheCurrentSize) {
    CountingParent parent; // keeps the update from laying the object out
    auto* object = new ProbeObject(nullptr, {5, 5}, {10, 10}, {20, 20});
    // The object must be in the parent before its border changes, or the update would have no
    // parent to be passed to.
    parent.addObject(object);
    object->setSize({12, 12});
    object->setHorizontalBorder(3);
    EXPECT_EQ(object->getMinimumSize(), fPoint(11, 7));
    EXPECT_EQ(object->getPreferredSize(), fPoint(16, 12));
    EXPECT_EQ(object->getMaximumSize(), fPoint(26, 22));
    EXPECT_EQ(object->getSize(), fPoint(12, 12));
}

TEST(fObjectSizeTest, UpdatesClimbOnlyWhenTheSizeNoLongerFits) {
    struct Case {
        const char* what;
        // A weight of 0 ties that direction to its preferred size instead of the range between the
        // limits. The width decides first: with both weights 0 and the width at 12, a height of 15
        // does not climb although the preferred height is 12.
        double horizontalWeight, verticalWeight;
        fPoint size;
        bool climbs;
    };
    // Limits: minimum (7, 7), preferred (12, 12), maximum (22, 22) with borders 1.
    const Case cases[] = {
        {"within the limits", 100, 100, {15, 15}, false},
        {"narrower than the minimum", 100, 100, {6, 15}, true},
        {"taller than the maximum", 100, 100, {15, 23}, true},
        {"weight 0 across at the preferred width", 0, 0, {12, 15}, false},
        {"weight 0 across off the preferred width", 0, 100, {13, 12}, true},
        {"vertical weight 0 off the preferred height", 100, 0, {15, 13}, true},
    };
    for (const Case& entry : cases) {
        // A new parent and object for each case, so no size or weight is left over from the case
        // before.
        CountingParent parent;
        auto* object = new ProbeObject(nullptr, {5, 5}, {10, 10}, {20, 20});
        parent.addObject(object);
        object->setSize(entry.size);
        object->setHorizontalWeight(entry.horizontalWeight);
        object->setVerticalWeight(entry.verticalWeight);
        // The setters above may have passed updates up themselves. Clearing the count leaves just
        // the one asked for on the next line.
        parent.updates = 0;
        object->updateIfNeeded();
        EXPECT_EQ(parent.updates, entry.climbs ? 1 : 0) << entry.what;
    }
}

// The size of 40 is above the maximum both before the change (22) and after it (34 + 2 = 36). With
// no parent to ask for a new layout, the limits are recalculated, the size stays, and nothing is
// drawn.
TEST(fObjectSizeTest, ParentlessObjectOutOfItsLimitsOnlyRecalculates) {
    RecordingContext context;
    ProbeObject object(nullptr, {5, 5}, {10, 10}, {20, 20});
    object.setDrawingContext(&context);
    object.setSize({40, 40});
    object.setContentSizes({30, 30}, {32, 32}, {34, 34});
    EXPECT_EQ(object.getMinimumSize(), fPoint(32, 32));
    EXPECT_EQ(object.getSize(), fPoint(40, 40));
    EXPECT_TRUE(context.passRegions.empty());
}

// The counterpart of the test before: here the size fits, so the update ends in a redraw. The
// object starts at its preferred size of 12, and since edges are inclusive the frame runs from 3
// to 3 + 12 - 1 = 14 across and from 4 to 15 down.
TEST(fObjectSizeTest, UpdateWithinTheLimitsRedrawsTheFrame) {
    RecordingContext context;
    ProbeObject object(nullptr, {5, 5}, {10, 10}, {20, 20});
    object.setDrawingContext(&context);
    object.setPosition({3, 4});
    object.updateIfNeeded();
    // Exactly one drawing pass is expected, and it must exist before it is indexed below.
    ASSERT_EQ(context.passRegions.size(), 1u);
    // (3, 4)–(14, 15) redrawn as (3, 4)–(14, 16): rint rounds halves to even.
    EXPECT_EQ(context.passRegions[0], fRectangle(3, 4, 14, 16));
}

TEST(fObjectDrawingTest, RedrawRoundsTheRectangleOutwardsAndKeepsInsideTheClip) {
    // The right and bottom edges get 0.5 added before rounding, the left and top ones do not. In
    // the last case 0.4 and 1.6 become 0 and 2, 5.7 becomes 6 and 7.2 becomes 7. In the first, 9.5
    // is a tie and goes to the even 10.
    struct Case {
        fRectangle asked;
        fRectangle drawn;
    };
    const Case cases[] = {
        {{0, 0, 9, 9}, {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}}, // rint(10.5) is 10, ties to even
        {{0.4, 1.6, 5.2, 6.7}, {0, 2, 6, 7}},
    };
    for (const Case& entry : cases) {
        // The context records one region for each pass, so a new one for each case lets the count
        // be checked as exactly 1.
        RecordingContext context;
        ProbeObject object;
        object.setDrawingContext(&context);
        object.redraw(entry.asked);
        ASSERT_EQ(context.passRegions.size(), 1u);
        EXPECT_EQ(context.passRegions[0], entry.drawn);
    }

    RecordingContext context;
    ProbeObject object;
    object.setDrawingContext(&context);
    // The rectangle asked for is that of the first case, which was drawn as (0, 0)–(10, 10). The
    // clip cuts it down to its own bounds.
    object.setClippingRegion(fRegion(fRectangle(2, 2, 4, 4)));
    object.redraw({0, 0, 9, 9});
    ASSERT_EQ(context.passRegions.size(), 1u);
    EXPECT_EQ(context.passRegions[0], fRectangle(2, 2, 4, 4));
}

// Without a context, preDrawObject answers false and stores no clipping region, although its
// second argument asks for the region to be remembered.
TEST(fObjectDrawingTest, WithoutAContextNothingIsDrawnAndRememberingKeepsTheRegion) {
    ProbeObject object;
    object.redraw({0, 0, 9, 9});
    EXPECT_FALSE(object.preDrawObject(fRegion(fRectangle(0, 0, 1, 1)), true));
    EXPECT_EQ(object.getClippingRegion(), nullptr);

    RecordingContext context;
    object.setDrawingContext(&context);
    // The same request with a context does keep the region. Its edges are inclusive, so (5, 5) is
    // inside and (6, 6) is not.
    object.drawObject(fRegion(fRectangle(1, 1, 5, 5)), true);
    ASSERT_NE(object.getClippingRegion(), nullptr);
    EXPECT_TRUE(object.getClippingRegion()->contains(fPoint(5, 5)));
    EXPECT_FALSE(object.getClippingRegion()->contains(fPoint(6, 6)));
    // A depth of 0 with one end means the pass that was begun was also closed, so passes do not
    // pile up on the context.
    EXPECT_EQ(context.depth, 0);
    EXPECT_EQ(context.ends, 1);
}

TEST(fObjectScriptTest, MethodsMatchByExactNameAndCount) {
    // The last member checks the object after the call. For a refused call it looks for the
    // default value, which shows that a method with one bad argument changes nothing, not even
    // from the good arguments before it.
    struct Case {
        const char* method;
        std::vector<const char*> arguments;
        bool valid;
        std::function<bool(const ProbeObject&)> holds;
    };
    // Colour components keep the low byte, so 300 is stored as 300 - 256 = 44. Setting a font size
    // on an object without a font is a valid call, but it creates no font.
    const Case cases[] = {
        {"TextColor",
         {"300", "0", "0", "255"},
         true,
         [](const ProbeObject& object) { return object.getTextColor() == fColor(44, 0, 0, 255); }},
        {"TextColor",
         {"300", "0", "0"},
         false,
         [](const ProbeObject& object) { return object.getTextColor() == fColor(0, 0, 0, 255); }},
        {"TextColor",
         {"1", "x", "3", "4"},
         false,
         [](const ProbeObject& object) { return object.getTextColor() == fColor(0, 0, 0, 255); }},
        {"BackgroundColor",
         {"1", "2", "3", "260"},
         true,
         [](const ProbeObject& object) {
             // The fourth component was given as 260 and keeps its low byte: 260 - 256 = 4.
             return object.getBackgroundColor() == fColor(1, 2, 3, 4);
         }},
        {"Weights",
         {"7"},
         true,
         [](const ProbeObject& object) {
             // The plural form sets both directions from its one argument. Borders does the same
             // with its own pair.
             return object.getHorizontalWeight() == 7 && object.getVerticalWeight() == 7;
         }},
        {"weights",
         {"7"},
         false,
         [](const ProbeObject& object) { return object.getHorizontalWeight() == 100; }},
        {"VerticalWeight",
         {"0"},
         true,
         [](const ProbeObject& object) { return object.getVerticalWeight() == 0; }},
        {"Borders",
         {"0.5"},
         true,
         [](const ProbeObject& object) { return object.getVerticalBorder() == 0.5; }},
        {"HorizontalAlignment",
         {"2"},
         true,
         [](const ProbeObject& object) {
             // Alignments are passed as numbers and matched to the enumeration's values, here 2
             // across and, in the next row, 1 down.
             return object.getHorizontalAlignment() == fObject::AlignRight;
         }},
        {"VerticalAlignment",
         {"1"},
         true,
         [](const ProbeObject& object) {
             return object.getVerticalAlignment() == fObject::AlignVerticalCenter;
         }},
        {"Enabled",
         {"false"},
         true,
         [](const ProbeObject& object) { return !object.getEnabled(); }},
        {"Name",
         {"Lamp"},
         true,
         [](const ProbeObject& object) { return std::string(object.getName()) == "Lamp"; }},
        {"FontSize",
         {"20"},
         true,
         [](const ProbeObject& object) { return object.getFont() == nullptr; }},
        {"Unknown", {}, false, [](const ProbeObject&) { return true; }},
    };
    for (const Case& entry : cases) {
        // Each case needs an untouched object, because the refused calls are checked against the
        // defaults.
        ProbeObject object;
        EXPECT_EQ(call(object, entry.method, entry.arguments), entry.valid) << entry.method;
        EXPECT_TRUE(entry.holds(object)) << entry.method;
    }
}

TEST(fObjectScriptTest, FontArgumentIsCopiedAndRoutesAreAdopted) {
    ProbeObject object;
    // The name is set before the route is attached, and the route is expected to report it as its
    // source.
    object.setName("Source");
    auto* font = new fFont;
    font->setSize(17);
    fArgument fontArgument(font);
    BList fontArguments;
    fontArguments.AddItem(&fontArgument);
    ASSERT_TRUE(object.doMethod("Font", fontArguments).getValid());
    ASSERT_NE(object.getFont(), nullptr);
    EXPECT_EQ(object.getFont()->getSize(), 17);

    auto* route = new fEventRoute('fBUT');
    fArgument routeArgument(route);
    BList routeArguments;
    routeArguments.AddItem(&routeArgument);
    ASSERT_TRUE(object.doMethod("EventRoute", routeArguments).getValid());
    // Adding the route ties it to this object: it now gives the object's name and address as its
    // source. The route is read through the pointer made above, so the object took this very route
    // and not a copy.
    EXPECT_STREQ(route->getSourceName(), "Source");
    EXPECT_EQ(route->getSourcePointer(), &object);

    // A font where a route belongs is not taken.
    fFont other;
    fArgument wrong(&other);
    BList wrongArguments;
    wrongArguments.AddItem(&wrong);
    EXPECT_FALSE(object.doMethod("EventRoute", wrongArguments).getValid());
}

TEST(fObjectPropertyTest, SettersGivenWhatTheObjectHoldsChangeNothing) {
    RecordingContext context;
    ProbeObject object;
    object.setDrawingContext(&context);

    object.setFont(nullptr);
    EXPECT_EQ(object.getFont(), nullptr);
    fFont font;
    font.setSize(9);
    object.setFont(&font);
    // The object keeps a copy, so the address differs from the font passed in, which is a local of
    // the test.
    fFont* held = object.getFont();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &font);
    // Here the object is given its own copy back. Deleting the old font before copying the new one
    // would read freed memory, so the call has to leave the pointer as it is.
    object.setFont(held);
    EXPECT_EQ(object.getFont(), held);
    EXPECT_EQ(held->getSize(), 9);

    auto* image = new fImage;
    // Unlike the font, the image is held by the pointer itself, as the comparison below shows.
    object.setBackgroundBitmap(image);
    // Counted after the first call, so the redraws it caused do not hide one from setting the same
    // image again.
    size_t redraws = context.passRegions.size();
    object.setBackgroundBitmap(image);
    EXPECT_EQ(object.getBackgroundBitmap(), image);
    EXPECT_EQ(context.passRegions.size(), redraws);

    // A colour that does not change redraws nothing; one that does redraws the frame.
    object.setTextColor(fColor(0, 0, 0, 255));
    EXPECT_EQ(context.passRegions.size(), redraws);
    // A change in a single component is enough for one redraw, no more.
    object.setTextColor(fColor(1, 0, 0, 255));
    EXPECT_EQ(context.passRegions.size(), redraws + 1);
}

TEST(fObjectSearchTest, NamesMatchExactlyAndLoneObjectsSearchOnlyThemselves) {
    // An object without a name holds a null name, so the search must cope with null on its own
    // side as well as in the argument.
    ProbeObject nameless;
    EXPECT_EQ(nameless.findObject("x"), nullptr);
    // The function also takes an object pointer, so a bare nullptr would not say which of the two
    // is meant. Two null names do not count as a match.
    EXPECT_EQ(nameless.findObject(static_cast<const char*>(nullptr)), nullptr);

    ProbeObject named("Lamp");
    EXPECT_EQ(named.findObject("Lamp"), &named);
    EXPECT_EQ(named.findObject("lamp"), nullptr);
    EXPECT_EQ(named.findObject(static_cast<const char*>(nullptr)), nullptr);
    // The form taking a pointer answers yes or no, and an object counts as found in itself.
    EXPECT_TRUE(named.findObject(&named));
    EXPECT_FALSE(named.findObject(&nameless));
    // The upward search begins with the object itself. Without a parent it ends there, giving null
    // for a name and false for an object.
    EXPECT_EQ(named.upFindObject("Lamp", nullptr), &named);
    EXPECT_EQ(named.upFindObject("Other", nullptr), nullptr);
    EXPECT_FALSE(named.upFindObject(&nameless, nullptr));
}

} // namespace
