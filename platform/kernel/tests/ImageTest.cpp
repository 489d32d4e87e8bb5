// Add-on loading: constructors, symbol kinds, ids and unloading, against two small test add-ons.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Errors.h"
#include "image.h"

namespace {

// Both paths come from macros set by the build. The path with the marker must contain a '/',
// because the working-folder test splits it there.
const char* const kWithMarker = KESSALY_TEST_ADDON;
const char* const kWithoutMarker = KESSALY_TEST_ADDON_WITHOUT_MARKER;

// Ties a loaded image to a scope, so that a failed ASSERT, which returns from the test at once,
// still unloads it. Pointers found in the image must not be used after the object is gone. A copy
// would unload the same id a second time.
class LoadedAddOn {
public:
    explicit LoadedAddOn(const char* path) : id(load_add_on(path)) {}
    ~LoadedAddOn() {
        if (id >= 0)
            unload_add_on(id);
    }
    image_id id;
};

// Reads an exported int by name. The lookup tells data from functions but not one data type from
// another, so the caller must know that the symbol is an int. A failed lookup gives -1, which
// differs from the marks 1 and 2 that the add-ons leave.
int readInt(image_id image, const char* name) {
    void* location = nullptr;
    if (get_image_symbol(image, name, B_SYMBOL_TYPE_DATA, &location) != B_OK)
        return -1;
    return *static_cast<int*>(location);
}

// Both add-ons stay loaded together and export the same variable name. TestAddOn.cpp starts it at
// 0 and its constructor sets 1, so reading 0 would mean that the constructor had not run.
TEST(AddOnTest, LoadRunsStaticConstructorsOfEachAddOnSeparately) {
    LoadedAddOn withMarker(kWithMarker);
    LoadedAddOn withoutMarker(kWithoutMarker);
    ASSERT_GT(withMarker.id, 0);
    ASSERT_GT(withoutMarker.id, 0);
    EXPECT_NE(withMarker.id, withoutMarker.id);
    // Symbols stay local to their image, so each sees its own constructor's mark.
    EXPECT_EQ(readInt(withMarker.id, "TestAddOnConstructed"), 1);
    EXPECT_EQ(readInt(withoutMarker.id, "TestAddOnConstructed"), 2);
}

TEST(AddOnTest, TextSymbolIsCallable) {
    LoadedAddOn addOn(kWithMarker);
    ASSERT_GT(addOn.id, 0);
    void* location = nullptr;
    ASSERT_EQ(get_image_symbol(addOn.id, "TestAddOnAnswer", B_SYMBOL_TYPE_TEXT, &location), B_OK);
    // The lookup returns an untyped address, so the cast must match the function's real signature,
    // int with no arguments. The call has to come while addOn is still in scope.
    auto answer = reinterpret_cast<int (*)()>(location);
    EXPECT_EQ(answer(), 42);
}

// Plim is a function in one add-on and an object in the other, so the same name with the same type
// must give opposite results. Type 3 is none of the declared values 1, 2 and 5 and is refused even
// though the symbol exists.
TEST(AddOnTest, SymbolTypeDecidesWhichSymbolsAreFound) {
    struct Case {
        const char* addOn;
        const char* name;
        int32 type;
        status_t expected;
    };
    const Case cases[] = {
        {kWithMarker, "Plim", B_SYMBOL_TYPE_TEXT, B_OK},
        {kWithMarker, "Plim", B_SYMBOL_TYPE_ANY, B_OK},
        {kWithMarker, "Plim", B_SYMBOL_TYPE_DATA, B_ENTRY_NOT_FOUND},
        {kWithMarker, "TestAddOnTable", B_SYMBOL_TYPE_DATA, B_OK},
        {kWithMarker, "TestAddOnTable", B_SYMBOL_TYPE_ANY, B_OK},
        {kWithMarker, "TestAddOnTable", B_SYMBOL_TYPE_TEXT, B_ENTRY_NOT_FOUND},
        {kWithMarker, "NoSuchSymbol", B_SYMBOL_TYPE_ANY, B_ENTRY_NOT_FOUND},
        // Defined by the C library the add-on depends on, not by the add-on.
        {kWithMarker, "malloc", B_SYMBOL_TYPE_ANY, B_ENTRY_NOT_FOUND},
        {kWithMarker, "Plim", 3, B_BAD_VALUE},
        {kWithoutMarker, "Plim", B_SYMBOL_TYPE_TEXT, B_ENTRY_NOT_FOUND},
        {kWithoutMarker, "Plim", B_SYMBOL_TYPE_DATA, B_OK},
        {kWithoutMarker, "TestAddOnAnswer", B_SYMBOL_TYPE_ANY, B_ENTRY_NOT_FOUND},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.addOn) + " " + testCase.name + " type " +
                     std::to_string(testCase.type));
        LoadedAddOn addOn(testCase.addOn);
        ASSERT_GT(addOn.id, 0);
        // Reset for each case, so that the last check can tell whether the lookup wrote an
        // address: one must be there on success and none after a failure.
        void* location = nullptr;
        EXPECT_EQ(get_image_symbol(addOn.id, testCase.name, testCase.type, &location),
                  testCase.expected);
        EXPECT_EQ(location != nullptr, testCase.expected == B_OK);
    }
}

TEST(AddOnTest, DataSymbolPointsAtTheObject) {
    LoadedAddOn addOn(kWithMarker);
    void* location = nullptr;
    ASSERT_EQ(get_image_symbol(addOn.id, "TestAddOnTable", B_SYMBOL_TYPE_DATA, &location), B_OK);
    const unsigned char* table = static_cast<const unsigned char*>(location);
    // The first and last of the four bytes are checked, so an address that is off by even one byte
    // fails.
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[3], 4);
}

// Uses the bare id instead of LoadedAddOn, because the test itself unloads and then checks that
// the id is refused by both a second unload and a lookup.
TEST(AddOnTest, UnloadForgetsTheId) {
    image_id image = load_add_on(kWithMarker);
    ASSERT_GT(image, 0);
    EXPECT_EQ(unload_add_on(image), B_OK);
    EXPECT_EQ(unload_add_on(image), B_BAD_IMAGE_ID);
    void* location = nullptr;
    EXPECT_EQ(get_image_symbol(image, "Plim", B_SYMBOL_TYPE_TEXT, &location), B_BAD_IMAGE_ID);
}

TEST(AddOnTest, EachLoadGivesItsOwnId) {
    image_id first = load_add_on(kWithMarker);
    image_id second = load_add_on(kWithMarker);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(unload_add_on(first), B_OK);
    // The second load keeps the image mapped.
    void* location = nullptr;
    EXPECT_EQ(get_image_symbol(second, "Plim", B_SYMBOL_TYPE_TEXT, &location), B_OK);
    EXPECT_EQ(unload_add_on(second), B_OK);
}

TEST(AddOnTest, LoadFailuresAreReportedByStatus) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array. The file
    // really exists, which makes its content, not a missing path, the reason for the failed load.
    char notAnAddOn[] = "/tmp/kessaly-not-an-add-on-XXXXXX";
    int fd = mkstemp(notAnAddOn);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "text, not code\n", 15), 15);
    close(fd);

    EXPECT_EQ(load_add_on(nullptr), B_BAD_VALUE);
    EXPECT_EQ(load_add_on(""), B_BAD_VALUE);
    EXPECT_EQ(load_add_on("/nonexistent/kessaly-add-on.so"), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(load_add_on(notAnAddOn), B_NOT_AN_EXECUTABLE);
    unlink(notAnAddOn);
}

TEST(AddOnTest, BadArgumentsAndUnknownIds) {
    void* location = nullptr;
    EXPECT_EQ(get_image_symbol(123456, "Plim", B_SYMBOL_TYPE_ANY, &location), B_BAD_IMAGE_ID);
    EXPECT_EQ(unload_add_on(-1), B_BAD_IMAGE_ID);
    LoadedAddOn addOn(kWithMarker);
    // The id is valid here, so the null argument alone must cause the error.
    EXPECT_EQ(get_image_symbol(addOn.id, nullptr, B_SYMBOL_TYPE_ANY, &location), B_BAD_VALUE);
    EXPECT_EQ(get_image_symbol(addOn.id, "Plim", B_SYMBOL_TYPE_ANY, nullptr), B_BAD_VALUE);
}

// Splits the path at its last slash: "/a/b.so" gives the folder "/a" to enter and the bare name
// "b.so" to load.
TEST(AddOnTest, BareNameIsLoadedFromTheWorkingFolder) {
    std::string path = kWithMarker;
    size_t slash = path.rfind('/');
    ASSERT_NE(slash, std::string::npos);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(path.substr(0, slash).c_str()), 0);
    image_id image = load_add_on(path.substr(slash + 1).c_str());
    // The working folder belongs to the whole process, so it is restored before the load is
    // judged. A failed load then cannot leave later tests in the wrong folder.
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_GT(image, 0);
    EXPECT_EQ(unload_add_on(image), B_OK);
}

TEST(AddOnTest, ThreadsLoadLookUpAndUnloadAtOnce) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&failures, t] {
            for (int round = 0; round < 20; round++) {
                // Even threads load one add-on and odd threads the other. Plim is a function in
                // one and an object in the other, so the lookup below asks for ANY.
                image_id image = load_add_on(t % 2 == 0 ? kWithMarker : kWithoutMarker);
                void* location = nullptr;
                // The steps stop at the first that fails, so a round adds at most one failure.
                // Over 8 threads of 20 rounds, all 160 must succeed.
                if (image <= 0 ||
                    get_image_symbol(image, "Plim", B_SYMBOL_TYPE_ANY, &location) != B_OK ||
                    unload_add_on(image) != B_OK)
                    failures++;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
