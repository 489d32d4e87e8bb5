// The factory: styles in the order of their first registration, duplicate and null
// registrations, class names without and with their prefix, and definitions over classes.
#include <cstdlib>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "fFactory.h"
#include "fStyleFactory.h"

namespace {

// A class whose new objects carry the mark of the prototype that made them. The identifier
// is chosen per test, so each test has classes of its own.
class Marked : public fClassInfo {
public:
    explicit Marked(const char* identifier, int mark = 0) : identifier(identifier), mark(mark) {}

    fClassInfo* createInstance() const override { return new Marked(identifier, mark); }
    const char* getClassName() const override { return identifier; }
    bool isOfClass(const char* name) const override { return sameName(name, identifier); }

    const char* identifier;
    int mark;
};

int markOf(fClassInfo* object) {
    std::unique_ptr<fClassInfo> owned(object);
    auto* marked = dynamic_cast<Marked*>(object);
    return marked != nullptr ? marked->mark : -1;
}

fFactory* factory() {
    return fFactory::getFactory();
}

TEST(fFactoryTest, ANewStyleIsTriedAfterAllExistingOnes) {
    // "Widget" names fAlphaWidget in style "fAlpha" and fBetaWidget in "fBeta".
    factory()->registerClass(new Marked("fBetaWidget", 2), "fBeta");
    factory()->registerClass(new Marked("fAlphaWidget", 1), "fAlpha");
    EXPECT_EQ(markOf(factory()->createInstance("Widget")), 2);
    // The library's own style comes first of all.
    factory()->registerClass(new Marked("fWidget", 3), "f");
    EXPECT_EQ(markOf(factory()->createInstance("Widget")), 3);
}

TEST(fFactoryTest, TheFirstPrototypeOfAClassMakesItsObjects) {
    factory()->registerClass(new Marked("fDuplicateGadget", 1), "fDuplicate");
    factory()->registerClass(new Marked("fDuplicateGadget", 2), "fDuplicate");
    EXPECT_EQ(markOf(factory()->createInstance("Gadget")), 1);
    EXPECT_EQ(markOf(factory()->createInstance_Builder("Gadget")), 1);
}

TEST(fFactoryTest, NullRegistrationsChangeNothing) {
    auto* orphan = new Marked("fOrphanWidget", 1);
    factory()->registerClass(orphan, nullptr);
    factory()->registerClass(nullptr, "fNullStyle");
    factory()->registerClass(nullptr, nullptr);
    EXPECT_EQ(factory()->createInstance("OrphanWidget"), nullptr);
    EXPECT_EQ(factory()->createInstance("fOrphanWidget"), nullptr);
    delete orphan;
}

TEST(fFactoryTest, NamesAreGivenWithoutTheStylePrefix) {
    std::unique_ptr<fClassInfo> font(factory()->createInstance("Font"));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getClassName(), "fFont");
    EXPECT_EQ(factory()->createInstance("fFont"), nullptr);
    EXPECT_EQ(factory()->createInstance("font"), nullptr);
    EXPECT_EQ(factory()->createInstance(nullptr), nullptr);
    EXPECT_EQ(factory()->createInstance_Builder(nullptr), nullptr);
    EXPECT_EQ(factory()->createInstance("NoSuchClass"), nullptr);
    EXPECT_EQ(factory()->createInstance(""), nullptr);

    // The default style changes no lookup.
    factory()->setDefaultStyle("Be");
    factory()->setDefaultStyle(nullptr);
    font.reset(factory()->createInstance("Font"));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->getClassName(), "fFont");
}

TEST(fFactoryTest, ADefinitionWinsOverAClassOfTheSameName) {
    testing_support::ScratchFolder folder;
    setenv("KESSALY_COMMON_SETTINGS_DIRECTORY", folder.root().c_str(), 1);
    std::ofstream(folder.path("factory_test_gui")) << "#define ShadowedWidget Font ( Size 20 )\n";
    factory()->registerClass(new Marked("fShadowedWidget", 1), "f");
    EXPECT_EQ(markOf(factory()->createInstance("ShadowedWidget")), 1);

    ASSERT_TRUE(factory()->importGUIDescription("factory_test_gui"));
    std::unique_ptr<fClassInfo> object(factory()->createInstance("ShadowedWidget"));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->getClassName(), "fFont");
    // Classes alone are still there to be had.
    EXPECT_EQ(markOf(factory()->createInstance_Builder("ShadowedWidget")), 1);
    unsetenv("KESSALY_COMMON_SETTINGS_DIRECTORY");
}

TEST(fFactoryTest, AStyleFactoryFindsItsOwnPrototypes) {
    fStyleFactory style("fLocal");
    EXPECT_STREQ(style.getStyleName(), "fLocal");
    Marked prototype("fLocalWidget", 4);
    style.registerClass(&prototype);
    style.registerClass(nullptr);
    EXPECT_EQ(markOf(style.createInstance("Widget")), 4);
    EXPECT_EQ(style.createInstance("LocalWidget"), nullptr);
    EXPECT_EQ(style.createInstance(nullptr), nullptr);

    fStyleFactory unnamed(nullptr);
    EXPECT_EQ(unnamed.getStyleName(), nullptr);
    unnamed.registerClass(&prototype);
    EXPECT_EQ(markOf(unnamed.createInstance("fLocalWidget")), 4);
}

} // namespace
