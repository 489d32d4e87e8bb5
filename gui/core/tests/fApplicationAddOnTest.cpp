// Look add-ons loaded by the application object from temporary system, common and user add-on
// folders and from the folder staged beside this test program: which files are tried, which
// images stay, and which folders and files are refused. Each add-on notes every loading in a
// log. An image that stays, stays for the process, so each test needs a process of its own, as
// CTest runs them.
#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "TestFiles.h"
#include "fFactory.h"

namespace {

using gui_testing::TestApplication;

namespace fs = std::filesystem;

constexpr const char* kLook = KESSALY_PROBE_LOOK_ADDON;   // marker, registers fBeProbeLook
constexpr const char* kKept = KESSALY_PROBE_KEPT_ADDON;   // no marker, registers fBeKeptProbe
constexpr const char* kEmpty = KESSALY_PROBE_EMPTY_ADDON; // no marker, registers nothing
constexpr mode_t kPrivate = 0755;

struct FolderVariable {
    const char* variable;
    const char* folder;
};
const FolderVariable kFolders[] = {
    {"KESSALY_BEOS_ADDONS_DIRECTORY", "system"},
    {"KESSALY_COMMON_ADDONS_DIRECTORY", "common"},
    {"KESSALY_USER_ADDONS_DIRECTORY", "user"},
};

class fApplicationAddOnTest : public testing::Test {
protected:
    fApplicationAddOnTest() : log(volume.path("add-ons.log")) {
        setenv("KESSALY_PROBE_ADDON_LOG", log.c_str(), 1);
        for (const FolderVariable& entry : kFolders) {
            makeFolder(volume.path(entry.folder), kPrivate);
            setenv(entry.variable, volume.path(entry.folder).c_str(), 1);
        }
    }
    ~fApplicationAddOnTest() override {
        application.reset();
        unsetenv("KESSALY_PROBE_ADDON_LOG");
        for (const FolderVariable& entry : kFolders)
            unsetenv(entry.variable);
    }

    static void makeFolder(const std::string& path, mode_t mode) {
        fs::create_directories(path);
        chmod(path.c_str(), mode);
    }
    // Copies addOn into folder's "Vorn" sub-folder as name; the path of the copy.
    std::string place(const std::string& folder, const char* addOn, const std::string& name,
                      mode_t mode = kPrivate) {
        std::string lookFolder = volume.path(folder) + "/Vorn";
        if (!fs::exists(lookFolder))
            makeFolder(lookFolder, kPrivate);
        std::string path = lookFolder + "/" + name;
        fs::copy_file(addOn, path, fs::copy_options::overwrite_existing);
        chmod(path.c_str(), mode);
        return path;
    }

    // Makes the application, keeping what it wrote to standard error.
    void start() {
        testing::internal::CaptureStderr();
        application = std::make_unique<TestApplication>();
        errors = testing::internal::GetCapturedStderr();
    }

    // The loadings noted, in order, but the one staged beside the program.
    std::vector<std::string> loadings() const {
        std::vector<std::string> lines;
        std::string content = testing_support::readFile(log);
        for (size_t start = 0, end; (end = content.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string line = content.substr(start, end - start);
            if (line != "beside loaded")
                lines.push_back(line);
        }
        return lines;
    }

    static bool isLoaded(const std::string& path) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return false;
        dlclose(handle);
        return true;
    }

    static bool makes(const char* name, const char* className) {
        std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance(name));
        return made != nullptr && made->isOfClass(className);
    }

    testing_support::ScratchVolume volume{"kessaly-gui"};
    std::string log;
    std::string errors;
    std::unique_ptr<TestApplication> application;
};

using Lines = std::vector<std::string>;

TEST_F(fApplicationAddOnTest, AnAddOnWithTheMarkerRegistersItsClassesForTheLookAndStays) {
    std::string path = place("system", kLook, "look.2");
    start();
    EXPECT_TRUE(makes("ProbeLook", "fBeProbeLook"));
    EXPECT_TRUE(isLoaded(path));
    EXPECT_EQ(loadings(), (Lines{"look loaded"}));
}

TEST_F(fApplicationAddOnTest, WithoutTheMarkerAnImageStaysOnlyWhenItRegisteredClasses) {
    std::string kept = place("common", kKept, "kept.2");
    std::string empty = place("common", kEmpty, "empty.2");
    start();
    EXPECT_TRUE(makes("KeptProbe", "fBeKeptProbe"));
    EXPECT_TRUE(isLoaded(kept));
    EXPECT_FALSE(isLoaded(empty));
    Lines loaded = loadings();
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (Lines{"empty loaded", "kept loaded"}));
}

TEST_F(fApplicationAddOnTest, OnlyNamesEndingInDotTwoAreTriedAndLinksGoByTheirOwnNames) {
    // A "Vorn" that is a link is not followed.
    makeFolder(volume.path("elsewhere"), kPrivate);
    fs::copy_file(kKept, volume.path("elsewhere/kept.2"));
    fs::create_directory_symlink(volume.path("elsewhere"), volume.path("system/Vorn"));
    // Inside, names decide, also those of links.
    place("user", kKept, "look.20");
    place("user", kKept, "look2");
    makeFolder(volume.path("outside"), kPrivate);
    for (auto [addOn, name] :
         {std::pair{kEmpty, "outside/target"}, std::pair{kKept, "outside/x.2"}}) {
        fs::copy_file(addOn, volume.path(name));
        chmod(volume.path(name).c_str(), kPrivate);
    }
    fs::create_symlink(volume.path("outside/target"), volume.path("user/Vorn/linked.2"));
    fs::create_symlink(volume.path("outside/x.2"), volume.path("user/Vorn/unlinked"));
    start();
    EXPECT_EQ(loadings(), (Lines{"empty loaded"}));
    EXPECT_FALSE(makes("KeptProbe", "fBeKeptProbe"));
}

TEST_F(fApplicationAddOnTest, TheSameFolderAsCommonAndUserFolderIsScannedOnce) {
    setenv("KESSALY_USER_ADDONS_DIRECTORY", volume.path("common").c_str(), 1);
    place("common", kEmpty, "empty.2");
    start();
    EXPECT_EQ(loadings(), (Lines{"empty loaded"}));
}

TEST_F(fApplicationAddOnTest, FoldersAndFilesOthersMayChangeAreSkippedWithALine) {
    std::string refusedFolder = volume.path("system/Vorn");
    place("system", kKept, "kept.2");
    chmod(refusedFolder.c_str(), 0777);
    std::string groupWritable = place("user", kLook, "look.2", 0775);
    // Another user's file: only root can make one.
    std::string foreign;
    if (geteuid() == 0) {
        foreign = place("common", kEmpty, "empty.2");
        ASSERT_EQ(chown(foreign.c_str(), 1, 1), 0);
    }
    start();
    EXPECT_TRUE(loadings().empty());
    for (const std::string& path : {refusedFolder, groupWritable, foreign}) {
        if (path.empty())
            continue;
        EXPECT_NE(errors.find("fApplication::loadAddOn() Skipping " + path +
                              ": writable by others or owned by another user\n"),
                  std::string::npos)
            << errors;
    }
}

TEST_F(fApplicationAddOnTest, AnAddOnStagedBesideTheProgramIsLoaded) {
    start();
    EXPECT_TRUE(makes("BesideProbe", "fBeBesideProbe"));
    EXPECT_NE(testing_support::readFile(log).find("beside loaded\n"), std::string::npos);
}

} // namespace
