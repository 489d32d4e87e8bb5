// The test program shell of the client support tests: a fresh volume root and working folder
// per test, a Settings with "LogFile" and "LogLevel" lines, a SettingsWrapper that makes it,
// and a Main that hands the current settings to the logger; plus capture of the standard
// streams that can be read while it lasts.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "BApplication.h"
#include "BFile.h"
#include "CapturedStream.h"
#include "Logger.h"
#include "OS.h"
#include "TestFiles.h"
#include "sSettings.h"
#include "sSettingsWrapper.h"

namespace client_testing {

constexpr const char* kSignature = "application/x-vnd.Kessaly-test-client-support";

using testing_support::kLongWait;
using testing_support::readFile;
using testing_support::waitUntil;

// Writes the file in place (same node) as one save: open, write, cut to the new length, close.
// The file changes only while the descriptor is open, so a reader that looks between two saves
// sees the old or the new content, never an emptied file whose writer it cannot see yet.
inline bool writeFile(const std::string& path, const std::string& content) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
              ftruncate(fd, static_cast<off_t>(content.size())) == 0;
    return close(fd) == 0 && ok;
}

inline bool makeFolders(const std::string& path) {
    std::string partial;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        start = slash + 1;
    }
    return true;
}

// A fresh KESSALY_ROOT and a fresh current folder for one test; both restored and removed
// afterwards.
class TemporaryRoot {
public:
    TemporaryRoot() {
        const char* current = getenv("KESSALY_ROOT");
        hadRoot = current != NULL;
        if (hadRoot)
            savedRoot = current;
        // The settings folder must be the one inside the root.
        const char* settingsOverride = getenv("KESSALY_USER_SETTINGS_DIRECTORY");
        hadSettingsOverride = settingsOverride != NULL;
        if (hadSettingsOverride)
            savedSettingsOverride = settingsOverride;
        unsetenv("KESSALY_USER_SETTINGS_DIRECTORY");
        char pattern[] = "/tmp/kessaly-client-XXXXXX";
        if (mkdtemp(pattern) != NULL)
            folder = pattern;
        setenv("KESSALY_ROOT", (folder + "/root").c_str(), 1);
        makeFolders(settingsFolder());
        makeFolders(workFolder());
        char here[4096];
        if (getcwd(here, sizeof(here)) != NULL)
            savedDirectory = here;
        if (chdir(workFolder().c_str()) != 0)
            ADD_FAILURE() << "cannot enter " << workFolder();
    }

    ~TemporaryRoot() {
        if (!savedDirectory.empty() && chdir(savedDirectory.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << savedDirectory;
        if (!folder.empty())
            nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        if (hadRoot)
            setenv("KESSALY_ROOT", savedRoot.c_str(), 1);
        else
            unsetenv("KESSALY_ROOT");
        if (hadSettingsOverride)
            setenv("KESSALY_USER_SETTINGS_DIRECTORY", savedSettingsOverride.c_str(), 1);
    }

    TemporaryRoot(const TemporaryRoot&) = delete;
    TemporaryRoot& operator=(const TemporaryRoot&) = delete;

    const std::string& path() const { return folder; }
    std::string root() const { return folder + "/root"; }
    // What find_directory(B_USER_SETTINGS_DIRECTORY) gives, as a host path.
    std::string settingsFolder() const { return root() + "/home/config/settings"; }
    // The current folder while the test runs.
    std::string workFolder() const { return folder + "/work"; }

private:
    static int removeEntry(const char* path, const struct stat*, int, FTW*) {
        remove(path);
        return 0;
    }

    std::string folder;
    std::string savedRoot;
    std::string savedDirectory;
    std::string savedSettingsOverride;
    bool hadRoot = false;
    bool hadSettingsOverride = false;
};

using testing_support::CapturedStream;

// A program's Settings: "LogFile <name>" and "LogLevel <level>..." lines; a line whose first
// token is "reject" is refused, one whose first token is "complain" calls printMessage with
// the second token (or NULL). Every line decoded is recorded.
class TestSettings : public sSettings, public Logger::LogSettings {
public:
    explicit TestSettings(bool* deleted = NULL) : deletedFlag(deleted) { liveCount()++; }
    ~TestSettings() override {
        cleanUp();
        if (deletedFlag != NULL)
            *deletedFlag = true;
        liveCount()--;
    }

    // TestSettings objects that exist.
    static std::atomic<int>& liveCount() {
        static std::atomic<int> count(0);
        return count;
    }

    // Replaces the file's content with a "Value" line of the value in memory.
    bool writeSettings(BFile* file) override {
        std::string text = "Value " + value + "\n";
        return file != NULL && file->Seek(0, SEEK_SET) == 0 && file->SetSize(0) == B_OK &&
               file->Write(text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    void cleanUp() override {
        cleanUpCalls++;
        logFile.clear();
        hasLogFile = false;
        levels.clear();
        lines.clear();
        lineNumbers.clear();
    }

    bool validateSettings() override {
        validateCalls++;
        return validResult;
    }

    bool decodeSettingsLine(const char** tokens) override {
        std::vector<std::string> line;
        for (const char** token = tokens; *token != NULL; token++)
            line.push_back(*token);
        lines.push_back(line);
        lineNumbers.push_back(lineNumber);
        if (line.empty())
            return true;
        if (strcasecmp(line[0].c_str(), "reject") == 0)
            return false;
        if (strcasecmp(line[0].c_str(), "complain") == 0) {
            printMessage(line.size() > 1 ? line[1].c_str() : NULL);
            return true;
        }
        if (strcasecmp(line[0].c_str(), "LogFile") == 0 && line.size() == 2) {
            logFile = line[1];
            hasLogFile = true;
            return true;
        }
        if (strcasecmp(line[0].c_str(), "LogLevel") == 0 && line.size() >= 2) {
            levels.insert(levels.end(), line.begin() + 1, line.end());
            return true;
        }
        if (strcasecmp(line[0].c_str(), "Value") == 0 && line.size() == 2) {
            value = line[1];
            return true;
        }
        return false;
    }

    const char* GetLogFile() const override { return hasLogFile ? logFile.c_str() : NULL; }
    const char* GetActiveLogLevel(uint32 index) const override {
        return index < levels.size() ? levels[index].c_str() : NULL;
    }

    int cleanUpCalls = 0;
    int validateCalls = 0;
    bool validResult = true;
    std::vector<std::vector<std::string>> lines; // the tokens of every line decoded
    std::vector<int64> lineNumbers;              // the line number seen with each of them
    std::string logFile;
    bool hasLogFile = false;
    std::vector<std::string> levels;
    std::string value; // of a "Value" line

private:
    bool* deletedFlag;
};

// A program's SettingsWrapper: makes TestSettings and counts the reloads it is told of.
class TestSettingsWrapper : public sSettingsWrapper {
public:
    // Settings that getNewSettings makes from now on accept validation with this result.
    void setValidResult(bool valid) {
        std::lock_guard<std::mutex> lock(mutex);
        validResult = valid;
    }

    // getNewSettings gives NULL while this is set.
    void setRefuseSettings(bool refuse) {
        std::lock_guard<std::mutex> lock(mutex);
        refuseSettings = refuse;
    }

    sSettings* getNewSettings() const override {
        std::lock_guard<std::mutex> lock(mutex);
        if (refuseSettings)
            return NULL;
        TestSettings* settings = new TestSettings();
        settings->validResult = validResult;
        created++;
        return settings;
    }

    void settingsChanged() const override {
        std::lock_guard<std::mutex> lock(mutex);
        changes++;
        changed.notify_all();
    }

    int changeCount() const {
        std::lock_guard<std::mutex> lock(mutex);
        return changes;
    }

    // True once settingsChanged was called at least count times.
    bool waitForChanges(int count, bigtime_t timeout = kLongWait) const {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::microseconds(timeout),
                                [&] { return changes >= count; });
    }

    // The "Value" of the current settings ("" without settings).
    std::string currentValue() {
        sSettings* settings = obtainSettingsPointer();
        if (settings == NULL)
            return std::string();
        std::string value = static_cast<TestSettings*>(settings)->value;
        settings->releaseSettings();
        return value;
    }

    // Locks and quits the wrapper, which deletes it.
    void end() {
        Lock();
        Quit();
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable int changes = 0;     // guarded by mutex
    mutable int created = 0;     // guarded by mutex
    bool validResult = true;     // guarded by mutex
    bool refuseSettings = false; // guarded by mutex
};

// A program's Main: the application object, which gives the logger the settings of its
// wrapper or, without one, the settings set directly.
class TestMain : public BApplication, public Logger::SettingsSource {
public:
    explicit TestMain(status_t* error) : BApplication(kSignature, error) {}
    ~TestMain() override { setSettings(NULL); }

    sSettings* ObtainSettings() const override {
        std::lock_guard<std::mutex> lock(mutex);
        if (wrapper != NULL)
            return wrapper->obtainSettingsPointer();
        return settings != NULL ? settings->obtainSettings() : NULL;
    }

    // Takes over the creator's reference of settings (NULL: none) and gives back the
    // previous one.
    void setSettings(sSettings* newSettings) {
        sSettings* old;
        {
            std::lock_guard<std::mutex> lock(mutex);
            old = settings;
            settings = newSettings;
        }
        if (old != NULL)
            old->releaseSettings();
    }

    void setWrapper(sSettingsWrapper* newWrapper) {
        std::lock_guard<std::mutex> lock(mutex);
        wrapper = newWrapper;
    }

private:
    mutable std::mutex mutex;
    sSettings* settings = NULL;       // guarded by mutex
    sSettingsWrapper* wrapper = NULL; // guarded by mutex
};

// TestSettings read from the given text.
inline TestSettings* settingsFrom(const std::string& folder, const std::string& text) {
    std::string path = folder + "/settings-from-text";
    writeFile(path, text);
    TestSettings* settings = new TestSettings();
    settings->readSettings(path.c_str());
    unlink(path.c_str());
    return settings;
}

} // namespace client_testing
