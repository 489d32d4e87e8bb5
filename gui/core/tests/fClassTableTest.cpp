// The library's class table: every class in it is made by the factory under its name.
#include <memory>

#include <gtest/gtest.h>

#include "fClassTable.h"
#include "fFactory.h"

namespace {

// Walks the library's class table and checks each entry twice, first through its prototype and
// then through a new object that the factory makes from the entry's name.
TEST(fClassTableTest, TheFactoryMakesEveryClassOfTheTable) {
    ASSERT_FALSE(libraryClasses().empty());
    for (const fClassTableEntry& entry : libraryClasses()) {
        ASSERT_NE(entry.prototype, nullptr) << entry.name;
        EXPECT_STREQ(entry.prototype->getClassName(), entry.className);
        EXPECT_STREQ(entry.prototype->getBaseClassName(), entry.baseName) << entry.className;

        std::unique_ptr<fClassInfo> object(fFactory::getFactory()->createInstance(entry.name));
        ASSERT_NE(object, nullptr) << entry.name;
        EXPECT_STREQ(object->getClassName(), entry.className);
        EXPECT_TRUE(object->isOfClass(entry.className));
        // isOfClass matches the object's own class alone while isOfType also accepts ancestors, so
        // the base name must fail the first and pass the second.
        EXPECT_FALSE(object->isOfClass(entry.baseName));
        EXPECT_TRUE(object->isOfType(entry.baseName)) << entry.className;
        EXPECT_TRUE(object->isOfType("fClassInfo")) << entry.className;
        EXPECT_NE(object.get(), entry.prototype);
    }
}

} // namespace
