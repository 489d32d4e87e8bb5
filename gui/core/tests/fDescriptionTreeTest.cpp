// A window built from a description file, told by its result: the object tree it lays out,
// one line per object with its class, name and frame.
#include <string>

#include <gtest/gtest.h>

#include "BuilderTestSupport.h"
#include "GuiTestSupport.h"
#include "fContainer.h"
#include "fFactory.h"
#include "fGroup.h"
#include "fScriptMethod.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::closeWindow;

// A leaf of fixed content size, given by "Content" (width, height).
class fSizedLeaf : public fObject {
public:
    fSizedLeaf() = default;
    // Used for the prototype. It registers the class with the prefix "f" to be taken off, which is
    // why descriptions write SizedLeaf and not fSizedLeaf.
    explicit fSizedLeaf(fClassInfoDummy1) : fObject(fClassInfoDummy2()) {
        fFactory::getFactory()->registerClass(this, "f");
    }
    VORN_CLASS_INFO(fSizedLeaf, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // All three limits are the same, so the layout can neither stretch nor shrink the leaf and the
    // expected frames follow from the content sizes alone.
    void calculateMinimumSize() override { setMinimumSize(content); }
    void calculatePreferredSize() override { setPreferredSize(content); }
    void calculateMaximumSize() override { setMaximumSize(content); }
    void drawObject(const fRegion&, bool) override {}

    fPoint content;
};

constexpr fScriptMethod<fSizedLeaf> leafMethods[] = {
    {"Content",
     {ScriptDouble, ScriptDouble},
     [](fSizedLeaf& leaf, const fScriptValues& values, fReturnValue&) {
         // The content is stored before the update, because the update works the limits out from
         // it.
         leaf.content = fPoint(values[0].number, values[1].number);
         leaf.updateIfNeeded();
     }},
};

// Names missing from the table go on to fObject, so Name and HorizontalWeight work in a leaf's
// description without entries here.
fReturnValue fSizedLeaf::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(leafMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

// Made during static initialisation, so that the factory knows the class before a description is
// imported. The pointer itself is not read anywhere.
[[maybe_unused]] fClassInfo* const leafPrototype = makePrototype<fSizedLeaf>();

// "%g" drops needless decimals, so a frame edge of 59.0 prints as "59" and the expected tree can
// use plain integers.
std::string number(double value) {
    char text[32];
    snprintf(text, sizeof text, "%g", value);
    return text;
}

// Writes one line for the object, indented two spaces per level, and then calls itself for a
// container's single child or a group's children in order. An object without a name shows as "-",
// as a null text cannot be appended.
void dump(const fObject& object, int depth, std::string& out) {
    auto* window = dynamic_cast<const fWindow*>(&object);
    fRectangle frame = window != nullptr ? window->getObjectFrame() : object.getObjectFrame();
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + object.getClassName() + " " +
           (object.getName() != nullptr ? object.getName() : "-") + " (" + number(frame.left) +
           ", " + number(frame.top) + ")-(" + number(frame.right) + ", " + number(frame.bottom) +
           ")\n";
    if (auto* container = dynamic_cast<const fContainer*>(&object)) {
        if (container->getObject() != nullptr)
            dump(*container->getObject(), depth + 1, out);
    }
    if (auto* group = dynamic_cast<const fGroup*>(&object)) {
        for (unsigned long index = 0; fObject* child = group->getObject(index); index++)
            dump(*child, depth + 1, out);
    }
}

using fDescriptionTreeTest = ApplicationTest;

TEST_F(fDescriptionTreeTest, DescribedWindowLaysOutItsTree) {
    const char* description = R"(
        #define Main Window (
            Name "Status", Title "Status",
            Child VerticalGroup (
                Name "Panel",
                Child HorizontalGroup (
                    Name "Row",
                    Child SizedLeaf ( Name "a", Content 20 10 ),
                    Child SizedLeaf ( Name "b", Content 30 10, HorizontalWeight 0 )
                ),
                Child SizedLeaf ( Name "c", Content 10 5 )
            )
        )
    )";
    // Leaves gain a border of 1 on each side: a is 22 wide, b 32, c 12. Row is 1 + 22 + 2 + 32 + 1
    // = 58 wide and 14 high. Panel is 60 wide and 1 + 14 + 2 + 7 + 1 = 25 high, so it ends at (59,
    // 24).
    const char* expected = "fWindow Status (0, 0)-(59, 24)\n"
                           "  fVerticalGroup Panel (0, 0)-(59, 24)\n"
                           "    fHorizontalGroup Row (1, 1)-(58, 14)\n"
                           "      fSizedLeaf a (2, 2)-(23, 13)\n"
                           "      fSizedLeaf b (26, 2)-(57, 13)\n"
                           "    fSizedLeaf c (1, 17)-(12, 23)\n";
    fBuilder builder;
    ASSERT_TRUE(builder_testing::import(builder, description));
    auto* window = dynamic_cast<fWindow*>(builder.createInstance("Main"));
    ASSERT_NE(window, nullptr);
    std::string tree;
    dump(*window, 0, tree);
    EXPECT_EQ(tree, expected);
    EXPECT_STREQ(window->getWindowTitle(), "Status");
    // A BRect's width is right minus left, so 60 columns of pixels give 59.
    EXPECT_EQ(window->getWindow()->Frame().Width(), 59);
    closeWindow(window);
}

} // namespace
