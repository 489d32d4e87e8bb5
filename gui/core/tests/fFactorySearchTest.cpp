// Where the factory finds description files: the common and user settings folders and the
// executable's folder, each first in its "Vorn" sub-folder, the first file that parses being
// the one imported.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "BApplication.h"
#include "Errors.h"
#include "ProbeClasses.h"
#include "ScratchFolder.h"
#include "fFactory.h"

namespace fs = std::filesystem;

namespace {

// Builds a table of six candidate folders, writes small description files into chosen ones and
// asks the shared factory to import them by bare name. Each definition makes a ProbePart whose
// label tells which copy was read, so creating an object by that name shows where the search
// stopped. Definitions outlive the import that read them, even a failed one, so every scenario
// uses names of its own. The environment variables must be set before an import, and the
// executable's folder is searched only while an application object exists.
constexpr const char* kSignature = "application/x-vnd.Kessaly-gui-search-test";

class fFactorySearchTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("KESSALY_COMMON_SETTINGS_DIRECTORY", common.root().c_str(), 1);
        setenv("KESSALY_USER_SETTINGS_DIRECTORY", user.root().c_str(), 1);
        fs::path executable = fs::read_symlink("/proc/self/exe");
        std::vector<fs::path> folders = {common.root(), user.root(), executable.parent_path()};
        for (const fs::path& folder : folders) {
            // Index 0 is the common "Vorn" folder and 1 the common folder itself; 2 and 3 are the
            // same pair for the user, 4 and 5 for the executable. Even indexes are therefore the
            // sub-folders.
            locations.push_back(folder / "Vorn");
            locations.push_back(folder);
        }
        // The executable's "Vorn" folder stays, as tests of this binary may run in parallel;
        // each removes only its own files.
        for (size_t location : {0, 2, 4}) {
            std::error_code error;
            fs::create_directory(locations[location], error);
        }
    }
    void TearDown() override {
        for (const fs::path& file : written) {
            std::error_code error;
            fs::remove(file, error);
        }
        // The environment belongs to the whole process, so a later test would otherwise inherit
        // these folders.
        unsetenv("KESSALY_COMMON_SETTINGS_DIRECTORY");
        unsetenv("KESSALY_USER_SETTINGS_DIRECTORY");
    }

    // A file name and definition names of this process alone.
    std::string unique(const std::string& name) const {
        return name + "_" + std::to_string(getpid());
    }
    void write(size_t location, const std::string& file, const std::string& text) {
        fs::path path = locations[location] / file;
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before an import opens it.
        std::ofstream(path) << text;
        written.push_back(path);
    }
    std::string labelOf(const std::string& definition) const {
        std::unique_ptr<fClassInfo> object(
            fFactory::getFactory()->createInstance(definition.c_str()));
        // The cast gives null both for a missing object and for one of another class, so either
        // ends as "(none)".
        auto* part = dynamic_cast<fProbePart*>(object.get());
        return part != nullptr ? part->label : "(none)";
    }

    testing_support::ScratchVolume volume;
    testing_support::ScratchFolder common, user;
    std::vector<fs::path> locations; // in search order
    std::vector<fs::path> written;
};

TEST_F(fFactorySearchTest, TheFirstLocationHoldingTheFileIsRead) {
    status_t error;
    BApplication application(kSignature, &error);
    ASSERT_EQ(error, B_OK);
    for (size_t first = 0; first < locations.size(); first++) {
        std::string file = unique("search_" + std::to_string(first));
        std::string definition = unique("Found_" + std::to_string(first));
        // With first = 3 the copies go to 3, 4 and 5, each labelled with its index, so label 3
        // shows that the earliest copy was read.
        for (size_t location = first; location < locations.size(); location++)
            write(location, file,
                  "#define " + definition + " ProbePart ( Label " + std::to_string(location) +
                      " )\n");
        EXPECT_TRUE(fFactory::getFactory()->importGUIDescription(file.c_str())) << first;
        EXPECT_EQ(labelOf(definition), std::to_string(first));
    }
    EXPECT_FALSE(fFactory::getFactory()->importGUIDescription(unique("nowhere").c_str()));
    EXPECT_FALSE(fFactory::getFactory()->importGUIDescription(nullptr));
}

TEST_F(fFactorySearchTest, TheExecutablesFolderCountsOnlyWithAnApplicationObject) {
    std::string file = unique("beside_executable");
    std::string definition = unique("Beside");
    write(5, file, "#define " + definition + " ProbePart ( Label here )\n");
    // No application object exists yet, since those of the other tests are locals. The same file
    // is found once one is made below.
    EXPECT_FALSE(fFactory::getFactory()->importGUIDescription(file.c_str()));

    status_t error;
    BApplication application(kSignature, &error);
    ASSERT_EQ(error, B_OK);
    EXPECT_TRUE(fFactory::getFactory()->importGUIDescription(file.c_str()));
    EXPECT_EQ(labelOf(definition), "here");
}

TEST_F(fFactorySearchTest, AFileThatFailsLeavesItsDefinitionsAndTheSearchGoesOn) {
    std::string file = unique("failing");
    std::string early = unique("Early"), late = unique("Late");
    // The first definition is complete and the second breaks off inside its parentheses, so this
    // copy fails after its first definition has been taken.
    write(0, file, "#define " + early + " ProbePart ( Label early )\n#define Broken X ( M");
    write(1, file,
          "#define " + early + " ProbePart ( Label late )\n#define " + late +
              " ProbePart ( Label late )\n");
    EXPECT_TRUE(fFactory::getFactory()->importGUIDescription(file.c_str()));
    // The copy at 1 defines this name again, but the definition already there is kept.
    EXPECT_EQ(labelOf(early), "early");
    EXPECT_EQ(labelOf(late), "late");

    // With no location that parses, the import fails, and what was read stays.
    std::string broken = unique("broken");
    std::string partial = unique("Partial");
    write(3, broken, "#define " + partial + " ProbePart ( Label partial ) #define X Y Z");
    EXPECT_FALSE(fFactory::getFactory()->importGUIDescription(broken.c_str()));
    EXPECT_EQ(labelOf(partial), "partial");
}

} // namespace
