// What the client shell's in-process tests share: a fresh boot volume with its settings
// folder and a working folder, the running of a program's Main in the main thread while the
// test body runs in another, and a small test program (its grammar "Server NAME [refuse]" and
// a client that counts its pulses) for the shell's own tests.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "BLooper.h"
#include "BMessage.h"
#include "ClientProgram.h"
#include "Main.h"
#include "ScratchFolder.h"
#include "Settings.h"
#include "ShellClient.h"
#include "TestFiles.h"

namespace shell_testing {

using testing_support::kLongWait;
using testing_support::readFile;
using testing_support::waitUntil;

// A scratch boot volume with its user settings folder, and a working folder made current;
// the previous current folder comes back afterwards.
class ProgramRoot : public testing_support::ScratchVolume {
public:
    ProgramRoot() : ScratchVolume("kessaly-client") {
        unsetenv("KESSALY_USER_SETTINGS_DIRECTORY");
        std::filesystem::create_directories(settingsFolder());
        std::filesystem::create_directories(path("work"));
        char here[4096];
        if (getcwd(here, sizeof(here)) != nullptr)
            savedDirectory = here;
        if (chdir(path("work").c_str()) != 0)
            ADD_FAILURE() << "cannot enter the working folder";
    }
    ~ProgramRoot() {
        if (!savedDirectory.empty() && chdir(savedDirectory.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << savedDirectory;
    }

    std::string settingsFolder() const { return path("home/config/settings"); }
    std::string settingsFile(const std::string& name) const {
        return settingsFolder() + "/" + name;
    }
    // Writes a settings file in place as one save (the watcher reloads when it is closed).
    bool writeSettings(const std::string& name, const std::string& content,
                       mode_t mode = 0600) const {
        const std::string file = settingsFile(name);
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
        if (fd < 0)
            return false;
        bool ok =
            write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
            ftruncate(fd, static_cast<off_t>(content.size())) == 0;
        return close(fd) == 0 && ok;
    }

private:
    std::string savedDirectory;
};

// Runs the application in this (the main) thread and body in another, once start-up has run
// through; body's end quits the application. The application is deleted afterwards.
inline void runApplication(Main* application, const std::function<void()>& body) {
    std::thread test([&] {
        EXPECT_TRUE(waitUntil([&] { return application->hasStarted(); }));
        body();
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    });
    application->Run();
    test.join();
    delete application;
}

// The test program's record: a name, and whether its client refuses it.
class TestConfiguration : public ClientConfiguration {
public:
    std::string name;
    bool refuse = false;
};

// "Server NAME [refuse]" makes a configuration; "bad" is rejected; anything else is ignored.
class TestSettings : public Settings {
public:
    static Settings* make() { return new TestSettings(); }

protected:
    bool decodeProgramLine(const char** tokens) override {
        if (tokens[0] == nullptr)
            return true;
        if (strcasecmp(tokens[0], "bad") == 0)
            return false;
        if (strcasecmp(tokens[0], "Server") != 0 || tokens[1] == nullptr)
            return true;
        auto configuration = std::make_unique<TestConfiguration>();
        configuration->name = tokens[1];
        configuration->refuse = tokens[2] != nullptr && strcasecmp(tokens[2], "refuse") == 0;
        addConfiguration(std::move(configuration));
        return true;
    }
};

// What the test clients did, across threads.
struct ClientRecord {
    std::mutex lock;
    std::vector<std::string> live;        // names of the clients alive, in creation order
    std::map<std::string, int> pulses;    // pulses each name's clients received
    std::vector<std::string> initialized; // every Initialize, refused ones included

    static ClientRecord& get() {
        static ClientRecord record;
        return record;
    }
    std::vector<std::string> liveNames() {
        std::lock_guard<std::mutex> guard(lock);
        return live;
    }
    int pulsesOf(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock);
        return pulses[name];
    }
};

class TestClient : public BLooper, public ShellClient {
public:
    static ShellClient* make() { return new TestClient(); }

    TestClient() : BLooper("TestClient") { Run(); }
    ~TestClient() override {
        ClientRecord& record = ClientRecord::get();
        std::lock_guard<std::mutex> guard(record.lock);
        for (auto name = record.live.begin(); name != record.live.end(); ++name) {
            if (*name == name_) {
                record.live.erase(name);
                break;
            }
        }
    }

    bool Initialize(uint16 index) override {
        Settings* settings = Main::getMain()->ObtainSettings();
        if (settings == nullptr)
            return false;
        auto* configuration =
            dynamic_cast<const TestConfiguration*>(settings->GetConfiguration(index));
        bool accepted = configuration != nullptr && !configuration->refuse;
        ClientRecord& record = ClientRecord::get();
        {
            std::lock_guard<std::mutex> guard(record.lock);
            if (configuration != nullptr)
                record.initialized.push_back(configuration->name);
            if (accepted) {
                name_ = configuration->name;
                record.live.push_back(name_);
            }
        }
        settings->releaseSettings();
        return accepted;
    }
    BLooper* getLooper() override { return this; }

    void MessageReceived(BMessage* message) override {
        if (message->what != B_PULSE)
            return;
        ClientRecord& record = ClientRecord::get();
        std::lock_guard<std::mutex> guard(record.lock);
        record.pulses[name_]++;
    }

private:
    std::string name_;
};

inline const ClientProgram& testProgram() {
    static const ClientProgram program = {
        "application/x-vnd.Kessaly-test-client-shell",
        "test_settings",
        "test_gui",
        "test 1.0b0",
        &TestSettings::make,
        &TestClient::make,
        true,
    };
    return program;
}

} // namespace shell_testing
