// Tests of the settings wrapper: where it finds the file, reloads after saves in place, after
// replacement by rename or by delete and create, what it keeps when the file goes or a read
// fails, writers holding reloads back, and readers racing the swaps.
#include "sSettingsWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ClientTestSupport.h"

#include "BEntry.h"
#include "BFile.h"
#include "FileSizeLimit.h"
#include "Logger.h"

using namespace client_testing;

namespace {

// Long enough for a stray reload to show; only a negative check waits this long.
constexpr bigtime_t kSettle = 300000;

std::string executableFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "";
    std::string executable(path, static_cast<size_t>(length));
    return executable.substr(0, executable.rfind('/'));
}

class sSettingsWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        status_t error;
        app = std::make_unique<TestMain>(&error);
        ASSERT_EQ(B_OK, error);
        wrapper = new TestSettingsWrapper();
        settingsPath = root.settingsFolder() + "/" + kName;
    }

    void TearDown() override {
        app->setWrapper(NULL);
        if (wrapper != NULL)
            wrapper->end();
        // Every settings object the wrapper made has been given back.
        EXPECT_EQ(0, TestSettings::liveCount().load());
        app.reset();
    }

    // Starts the wrapper on a settings file in the user settings folder with that content.
    void startWith(const std::string& content) {
        ASSERT_TRUE(writeFile(settingsPath, content));
        ASSERT_TRUE(wrapper->initSettings(kName));
        ASSERT_EQ(0, wrapper->changeCount());
    }

    // Waits for the count-th settingsChanged and checks the value then in force.
    void expectReload(int count, const std::string& value) {
        EXPECT_TRUE(wrapper->waitForChanges(count)) << "no reload " << count;
        EXPECT_EQ(value, wrapper->currentValue());
    }

    static constexpr const char* kName = "client_settings";
    TemporaryRoot root;
    std::unique_ptr<TestMain> app;
    TestSettingsWrapper* wrapper = NULL;
    std::string settingsPath;
};

TEST_F(sSettingsWrapperTest, SearchOrderIsSettingsFolderThenCurrentFolderThenExecutableFolder) {
    // The executable's folder is shared with other test processes: a name of our own.
    std::string name = "client-search-" + std::to_string(getpid()) + "_settings";
    std::string places[] = {root.settingsFolder() + "/" + name, root.workFolder() + "/" + name,
                            executableFolder() + "/" + name};
    const char* values[] = {"user", "current", "executable"};
    struct Case {
        bool present[3];
        const char* expected; // NULL: not found
    } cases[] = {
        {{true, true, true}, "user"},     {{true, false, true}, "user"},
        {{false, true, true}, "current"}, {{false, false, true}, "executable"},
        {{false, false, false}, NULL},
    };
    for (const Case& entry : cases) {
        // A fresh wrapper per case, so no watch of the last case sees the files change.
        wrapper->end();
        wrapper = new TestSettingsWrapper();
        for (int place = 0; place < 3; place++) {
            unlink(places[place].c_str());
            if (entry.present[place]) {
                ASSERT_TRUE(writeFile(places[place], std::string("Value ") + values[place]));
            }
        }
        const char* expected = entry.expected != NULL ? entry.expected : "";
        EXPECT_EQ(entry.expected != NULL, wrapper->initSettings(name.c_str())) << expected;
        EXPECT_EQ(expected, wrapper->currentValue());
        std::unique_ptr<BEntry> where(wrapper->getEntryforFile(name.c_str(), false));
        EXPECT_EQ(entry.expected != NULL, where->InitCheck() == B_OK) << expected;
        EXPECT_EQ(0, wrapper->changeCount());
    }
    for (const std::string& place : places)
        unlink(place.c_str());
}

TEST_F(sSettingsWrapperTest, NameBeginningWithSlashIsNeverFound) {
    std::string absolute = root.workFolder() + "/absolute_settings";
    ASSERT_TRUE(writeFile(absolute, "Value absolute\n"));
    // Also where joining it to the settings folder would lead.
    ASSERT_TRUE(makeFolders(root.settingsFolder() + root.workFolder()));
    ASSERT_TRUE(writeFile(root.settingsFolder() + absolute, "Value joined\n"));
    EXPECT_FALSE(wrapper->initSettings(absolute.c_str()));
    std::unique_ptr<BEntry> entry(wrapper->getEntryforFile(absolute.c_str(), false));
    EXPECT_NE(B_OK, entry->InitCheck());
    // The program runs with its defaults.
    sSettings* settings = wrapper->obtainSettingsPointer();
    ASSERT_NE(nullptr, settings);
    TestSettings* testSettings = static_cast<TestSettings*>(settings);
    EXPECT_TRUE(testSettings->lines.empty());
    EXPECT_EQ(1, testSettings->validateCalls);
    settings->releaseSettings();
    EXPECT_EQ(nullptr, wrapper->obtainWritableSettings());
}

TEST_F(sSettingsWrapperTest, InitReadsTheFileWithoutCallingSettingsChanged) {
    startWith("Value first\nLogLevel Error\n");
    sSettings* settings = wrapper->obtainSettingsPointer();
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ("first", static_cast<TestSettings*>(settings)->value);
    // Each pointer is a reference of its own.
    sSettings* again = wrapper->obtainSettingsPointer();
    EXPECT_EQ(settings, again);
    again->releaseSettings();
    settings->releaseSettings();
    EXPECT_EQ("first", wrapper->currentValue());
    EXPECT_EQ(0, wrapper->changeCount());
}

TEST_F(sSettingsWrapperTest, WithoutASettingsObjectInitFailsAndReportsAChange) {
    wrapper->setRefuseSettings(true);
    ASSERT_TRUE(writeFile(settingsPath, "Value first\n"));
    EXPECT_FALSE(wrapper->initSettings(kName));
    EXPECT_EQ(1, wrapper->changeCount());
    EXPECT_EQ(nullptr, wrapper->obtainSettingsPointer());
}

TEST_F(sSettingsWrapperTest, EverySaveInPlaceReloadsOnce) {
    startWith("Value 0\n");
    for (int save = 1; save <= 5; save++) {
        ASSERT_TRUE(writeFile(settingsPath, "Value " + std::to_string(save) + "\n"));
        expectReload(save, std::to_string(save));
    }
    snooze(kSettle);
    EXPECT_EQ(5, wrapper->changeCount());
}

TEST_F(sSettingsWrapperTest, RenameOverReloadsAndWatchesTheNewFile) {
    startWith("Value old\n");
    std::string temporary = root.settingsFolder() + "/client_settings.new";
    ASSERT_TRUE(writeFile(temporary, "Value renamed\n"));
    ASSERT_EQ(0, rename(temporary.c_str(), settingsPath.c_str()));
    expectReload(1, "renamed");
    ASSERT_TRUE(writeFile(settingsPath, "Value saved\n"));
    expectReload(2, "saved");
    // A second replacement is followed as well.
    ASSERT_TRUE(writeFile(temporary, "Value again\n"));
    ASSERT_EQ(0, rename(temporary.c_str(), settingsPath.c_str()));
    expectReload(3, "again");
    snooze(kSettle);
    EXPECT_EQ(3, wrapper->changeCount());
}

TEST_F(sSettingsWrapperTest, DeleteAndCreateReloadsOnceAndWatchesTheNewFile) {
    startWith("Value old\n");
    ASSERT_EQ(0, unlink(settingsPath.c_str()));
    ASSERT_TRUE(writeFile(settingsPath, "Value created\n"));
    expectReload(1, "created");
    ASSERT_TRUE(writeFile(settingsPath, "Value saved\n"));
    expectReload(2, "saved");
    snooze(kSettle);
    EXPECT_EQ(2, wrapper->changeCount());
}

TEST_F(sSettingsWrapperTest, FileCreatedInPiecesIsLoadedOnlyWhenComplete) {
    startWith("Value old\n");
    ASSERT_EQ(0, unlink(settingsPath.c_str()));
    int fd = open(settingsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(6, write(fd, "Value ", 6));
    // The creation has been seen by now; the half-written file must not be swapped in.
    snooze(kSettle);
    // And handled: the wrapper is idle once its lock can be had. (Watching the new file looks
    // at this process's descriptors, ours among them.)
    ASSERT_TRUE(wrapper->Lock());
    wrapper->Unlock();
    EXPECT_EQ(0, wrapper->changeCount());
    EXPECT_EQ("old", wrapper->currentValue());
    ASSERT_EQ(9, write(fd, "complete\n", 9));
    ASSERT_EQ(0, close(fd));
    expectReload(1, "complete");
    snooze(kSettle);
    EXPECT_EQ(1, wrapper->changeCount());
}

TEST_F(sSettingsWrapperTest, DeletingTheFileKeepsTheSettings) {
    startWith("Value kept\n");
    ASSERT_EQ(0, unlink(settingsPath.c_str()));
    // Other files coming and going in the folder change nothing either.
    ASSERT_TRUE(writeFile(root.settingsFolder() + "/other_settings", "Value other\n"));
    snooze(kSettle);
    EXPECT_EQ(0, wrapper->changeCount());
    EXPECT_EQ("kept", wrapper->currentValue());
}

TEST_F(sSettingsWrapperTest, ChangeWhileAWriterHoldsTheFileIsNotLoadedALaterOneIs) {
    startWith("Value before\n");
    sSettings* writable = wrapper->obtainWritableSettings();
    ASSERT_NE(nullptr, writable);
    EXPECT_EQ("before", static_cast<TestSettings*>(writable)->value);
    ASSERT_TRUE(writeFile(settingsPath, "Value during\n"));
    snooze(kSettle);
    EXPECT_EQ(0, wrapper->changeCount());
    EXPECT_EQ("before", wrapper->currentValue());
    wrapper->releaseWritableSettings();
    ASSERT_TRUE(writeFile(settingsPath, "Value after\n"));
    expectReload(1, "after");
    snooze(kSettle);
    EXPECT_EQ(1, wrapper->changeCount());
}

TEST_F(sSettingsWrapperTest, WritersSaveTheSettingsWithoutReloadingThem) {
    startWith("Value original\n");
    EXPECT_FALSE(wrapper->writeSettings());
    TestSettings* writable = static_cast<TestSettings*>(wrapper->obtainWritableSettings());
    ASSERT_NE(nullptr, writable);
    // A second writer shares the open file.
    ASSERT_EQ(writable, wrapper->obtainWritableSettings());
    writable->value = "changed";
    EXPECT_TRUE(wrapper->writeSettings());
    wrapper->releaseWritableSettings();
    EXPECT_TRUE(wrapper->writeSettings());
    wrapper->releaseWritableSettings();
    EXPECT_FALSE(wrapper->writeSettings());
    EXPECT_EQ("Value changed\n", readFile(settingsPath));
    // Our own save is not read back; the next outside save is.
    ASSERT_TRUE(writeFile(settingsPath, "Value outside\n"));
    expectReload(1, "outside");
    snooze(kSettle);
    EXPECT_EQ(1, wrapper->changeCount());
}

TEST_F(sSettingsWrapperTest, WritesReplaceTheFileWholeAndKeepItLocked) {
    startWith("Value original\n");
    ASSERT_EQ(0, chmod(settingsPath.c_str(), 0640));
    struct stat before;
    ASSERT_EQ(0, stat(settingsPath.c_str(), &before));
    TestSettings* writable = static_cast<TestSettings*>(wrapper->obtainWritableSettings());
    ASSERT_NE(nullptr, writable);
    writable->value = "replaced";
    ASSERT_TRUE(wrapper->writeSettings());
    struct stat after;
    ASSERT_EQ(0, stat(settingsPath.c_str(), &after));
    // Another node under the name, with the old one's mode, and locked as the old one was.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ("Value replaced\n", readFile(settingsPath));
    BFile other(settingsPath.c_str(), B_READ_ONLY);
    EXPECT_NE(B_OK, other.Lock());
    // A write that fails leaves the file as the last good one left it, and no stray file.
    {
        testing_support::FileSizeLimit limit(4);
        writable->value = "much too long for the limit";
        EXPECT_FALSE(wrapper->writeSettings());
    }
    EXPECT_EQ("Value replaced\n", readFile(settingsPath));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.settingsFolder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::vector<std::string>{kName}, names);
    writable->value = "replaced";
    wrapper->releaseWritableSettings();
    // The new node is the one watched.
    snooze(kSettle);
    const int changesBefore = wrapper->changeCount();
    ASSERT_TRUE(writeFile(settingsPath, "Value outside\n"));
    expectReload(changesBefore + 1, "outside");
}

TEST_F(sSettingsWrapperTest, WritableSettingsNeedAFoundFile) {
    EXPECT_EQ(nullptr, wrapper->obtainWritableSettings());
    EXPECT_FALSE(wrapper->initSettings("missing_settings"));
    EXPECT_EQ(nullptr, wrapper->obtainWritableSettings());
    EXPECT_FALSE(wrapper->writeSettings());
    // Releasing without a writer does nothing harmful.
    wrapper->releaseWritableSettings();
}

TEST_F(sSettingsWrapperTest, RejectedLinesStillSwapAFailedCheckKeepsTheSettings) {
    startWith("Value first\n");
    {
        CapturedStream errors(STDERR_FILENO);
        ASSERT_TRUE(writeFile(settingsPath, "Value partly\nreject me\n"));
        expectReload(1, "partly");
        EXPECT_EQ("Parse error in line 2.\n", errors.text());
    }
    wrapper->setValidResult(false);
    ASSERT_TRUE(writeFile(settingsPath, "Value refused\n"));
    snooze(kSettle);
    EXPECT_EQ(1, wrapper->changeCount());
    EXPECT_EQ("partly", wrapper->currentValue());
    wrapper->setValidResult(true);
    ASSERT_TRUE(writeFile(settingsPath, "Value accepted\n"));
    expectReload(2, "accepted");
}

TEST_F(sSettingsWrapperTest, LinkedSettingsFileIsReadAndWatchedAtItsTarget) {
    std::string target = root.workFolder() + "/real_settings";
    ASSERT_TRUE(writeFile(target, "Value linked\n"));
    ASSERT_EQ(0, symlink(target.c_str(), settingsPath.c_str()));
    ASSERT_TRUE(wrapper->initSettings(kName));
    EXPECT_EQ("linked", wrapper->currentValue());
    ASSERT_TRUE(writeFile(target, "Value saved\n"));
    expectReload(1, "saved");
}

TEST_F(sSettingsWrapperTest, InitAgainStartsOnTheNewName) {
    startWith("Value first\n");
    std::string otherPath = root.settingsFolder() + "/second_settings";
    ASSERT_TRUE(writeFile(otherPath, "Value second\n"));
    ASSERT_TRUE(wrapper->initSettings("second_settings"));
    EXPECT_EQ("second", wrapper->currentValue());
    // The first file is no longer watched.
    ASSERT_TRUE(writeFile(settingsPath, "Value ignored\n"));
    ASSERT_TRUE(writeFile(otherPath, "Value reloaded\n"));
    expectReload(1, "reloaded");
    snooze(kSettle);
    EXPECT_EQ(1, wrapper->changeCount());
}

TEST_F(sSettingsWrapperTest, ReadersNeverSeeAFreedObjectDuringSwaps) {
    startWith("Value 0\n");
    std::atomic<bool> stop(false);
    std::atomic<long> reads(0);
    std::atomic<int> badValues(0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; t++) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                sSettings* settings = wrapper->obtainSettingsPointer();
                if (settings == NULL) {
                    badValues++;
                    continue;
                }
                // Also a second reference taken from the first, as the logger's callers do.
                sSettings* extra = settings->obtainSettings();
                const std::string& value = static_cast<TestSettings*>(settings)->value;
                if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                    badValues++;
                extra->releaseSettings();
                settings->releaseSettings();
                reads++;
            }
        });
    }
    constexpr int kSwaps = 1000;
    for (int swap = 1; swap <= kSwaps; swap++) {
        ASSERT_TRUE(writeFile(settingsPath, "Value " + std::to_string(swap) + "\n"));
        ASSERT_TRUE(wrapper->waitForChanges(swap)) << "swap " << swap;
    }
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(std::to_string(kSwaps), wrapper->currentValue());
    EXPECT_EQ(0, badValues.load());
    EXPECT_GT(reads.load(), 0);
    // Only the current object is left.
    EXPECT_EQ(1, TestSettings::liveCount().load());
}

TEST_F(sSettingsWrapperTest, LoggerFollowsReloadedLevels) {
    std::string logPath = root.workFolder() + "/wrapper.log";
    startWith("LogFile " + logPath + "\nLogLevel Error\n");
    app->setWrapper(wrapper);
    Logger* logger = new Logger();
    logger->LogMessage("Debug", "before");
    logger->LogMessage("Error", "first");
    ASSERT_TRUE(waitUntil([&] { return readFile(logPath).find("first\n") != std::string::npos; }));
    ASSERT_TRUE(writeFile(settingsPath, "LogFile " + logPath + "\nLogLevel Debug\n"));
    ASSERT_TRUE(wrapper->waitForChanges(1));
    logger->LogMessage("Debug", "after");
    ASSERT_TRUE(waitUntil([&] { return readFile(logPath).find("after\n") != std::string::npos; }));
    EXPECT_EQ(std::string::npos, readFile(logPath).find("before"));
    logger->Lock();
    logger->Quit();
}

} // namespace
