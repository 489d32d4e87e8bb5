// The add-on's file as the system's tools read it (its name, what it needs, its marker), and
// its loading by a program of build/bin/ from the "add-ons" folder beside it.
#include <string>

#include <gtest/gtest.h>

#include "CommandOutput.h"
#include "ScratchFolder.h"

namespace {

using testing_support::commandOutput;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(AddOnFileTest, TheFileIsNamedAndNeedsTheLibraryAndThePlatform) {
    std::string file = VORN_BE_ADDON_FILE;
    EXPECT_TRUE(file.ends_with("/bin/add-ons/Vorn/Vorn_Be.so.2")) << file;
    bool ok = false;
    std::string dynamic = commandOutput("readelf -d -W '" + file + "'", ok);
    ASSERT_TRUE(ok) << dynamic;
    EXPECT_TRUE(contains(dynamic, "(SONAME)") && contains(dynamic, "[Vorn_Be.so.2]")) << dynamic;
    for (std::string needed : {std::string("Vorn.so.2"), std::string(VORN_PLATFORM_LIBRARY_NAME)})
        EXPECT_TRUE(contains(dynamic, "(NEEDED)             Shared library: [" + needed + "]"))
            << needed << "\n"
            << dynamic;
}

TEST(AddOnFileTest, TheMarkerIsAGlobalFunctionOfDefaultVisibility) {
    bool ok = false;
    std::string symbols =
        commandOutput("readelf --dyn-syms -W '" + std::string(VORN_BE_ADDON_FILE) + "'", ok);
    ASSERT_TRUE(ok) << symbols;
    bool found = false;
    for (size_t start = 0, end; (end = symbols.find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = symbols.substr(start, end - start);
        if (line.ends_with(" Plim"))
            found = contains(line, " FUNC ") && contains(line, " GLOBAL ") &&
                    contains(line, " DEFAULT ") && !contains(line, " UND ");
    }
    EXPECT_TRUE(found) << symbols;
}

// The program runs on an empty volume with no add-on folder named, so only the folder beside
// it can give the looks.
TEST(AddOnFileTest, AProgramInTheBuildTreeLoadsTheAddOnBesideIt) {
    testing_support::ScratchFolder root("kessaly-look-names");
    std::string command = "env -u KESSALY_BEOS_ADDONS_DIRECTORY -u KESSALY_COMMON_ADDONS_DIRECTORY "
                          "-u KESSALY_USER_ADDONS_DIRECTORY KESSALY_ROOT='" +
                          root.root() + "' '" + VORN_LOOK_NAMES_PROGRAM +
                          "' Button Frame CheckBox fBeButton MenuBar NoSuchClass";
    bool ok = false;
    std::string output = commandOutput(command, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(output, "Button fBeButton\nFrame fBeFrame\nCheckBox fBeCheckBox\nfBeButton null\n"
                      "MenuBar fBeMenuBar\nNoSuchClass null\n");
}

} // namespace
