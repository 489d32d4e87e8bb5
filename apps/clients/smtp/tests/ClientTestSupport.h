// The smtp client run in process for tests: the program's Main on a test table whose settings
// give every server a short socket time-out (the time-out has no settings key), the description
// file in the volume's settings folder, messages stored for a target, and pulses posted by the
// test instead of the application's own.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "BMessenger.h"
#include "ClientProgram.h"
#include "Main.h"
#include "SMTPClient.h"
#include "SMTPSettings.h"
#include "ScratchFolder.h"
#include "ScriptedServer.h"
#include "StoreFixture.h"
#include "TestFiles.h"

namespace smtp_testing {

using testing_support::readFile;
using testing_support::waitUntil;

// SMTPSettings with every server's socket time-out set to kTestTimeOut seconds.
class ShortTimeOutSettings : public SMTPSettings {
public:
    static constexpr uint32 kTestTimeOut = 1;
    static Settings* make() { return new ShortTimeOutSettings(); }

protected:
    void checkSettings() override {
        for (size_t index = 0; index < configurationCount(); index++) {
            if (auto* record = dynamic_cast<SMTPClient::Configuration*>(configurationAt(index)))
                record->socketTimeOut = kTestTimeOut;
        }
    }
};

inline ShellClient* makeTestClient() {
    return new SMTPClient();
}

inline const ClientProgram& testSmtpProgram() {
    static const ClientProgram program = {
        "application/x-vnd.Kessaly-test-smtp", "smtp_settings", "smtp_gui", "smtp 1.0b0",
        &ShortTimeOutSettings::make,           &makeTestClient, true,
    };
    return program;
}

// A scratch volume with the settings folder (holding the program's description file) and a
// working folder made current.
class ClientVolume : public testing_support::ScratchVolume {
public:
    ClientVolume() : ScratchVolume("kessaly-smtp") {
        unsetenv("KESSALY_USER_SETTINGS_DIRECTORY");
        std::filesystem::create_directories(settingsFolder());
        std::filesystem::create_directories(path("work"));
        std::filesystem::copy_file(SMTP_DESCRIPTION, settingsFolder() + "/smtp_gui");
        char here[4096];
        if (getcwd(here, sizeof(here)) != nullptr)
            savedDirectory = here;
        if (chdir(path("work").c_str()) != 0)
            ADD_FAILURE() << "cannot enter the working folder";
    }
    ~ClientVolume() {
        if (!savedDirectory.empty() && chdir(savedDirectory.c_str()) != 0)
            ADD_FAILURE() << "cannot go back";
    }
    std::string settingsFolder() const { return path("home/config/settings"); }
    void writeSettings(const std::string& text) const {
        FILE* file = fopen((settingsFolder() + "/smtp_settings").c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(text.c_str(), file);
        fclose(file);
    }
    // The status of the stored message with that Message-ID ("" when there is none).
    std::string statusOf(const std::string& id) const {
        for (const std::string& file : testing_support::storedFiles(root())) {
            auto message = testing_support::readStored(file);
            const char* found = message ? message->GetHeaderContent("Message-ID", 0) : nullptr;
            if (found != nullptr && id == found)
                return message->GetStatus();
        }
        return "";
    }

    // Whether the messages "<0@x>" to "<count - 1@x>" all read "Old".
    bool allOld(int count) const {
        for (int index = 0; index < count; index++) {
            if (statusOf("<" + std::to_string(index) + "@x>") != "Old")
                return false;
        }
        return true;
    }

private:
    std::string savedDirectory;
};

// Stores a message for target with that Message-ID and one recipient.
inline bool storeFor(const char* target, const std::string& id,
                     const std::string& recipient = "to@example.com",
                     const std::vector<std::string>& body = {"body"}) {
    mMessage822 message;
    for (const std::string& line :
         {std::string("From: Sender <sender@example.com>"), std::string("Subject: test"),
          "Message-ID: " + id, std::string("")})
        message.AddLine(line.c_str());
    for (const std::string& line : body)
        message.AddLine(line.c_str());
    message.AddRecipient(recipient.c_str());
    message.setTarget(target);
    return message.StoreMessage();
}

// "Target T Address 127.0.0.1 Port <port> DomainName client.example", exchanging only when the
// test posts pulses.
inline std::string targetLine(const std::string& target, uint16 port,
                              const std::string& extra = "") {
    return "Target " + target + " Address 127.0.0.1 Port " + std::to_string(port) +
           " DomainName client.example ExchangeIntervall 0" + extra + "\n";
}

// Runs the application in the main thread and body in another once start-up is over, with
// the application's own pulse stopped; body's end quits the application.
inline void runClient(const std::function<void()>& body) {
    // The look add-on of the build, which draws the panel's frame.
    setenv("KESSALY_USER_ADDONS_DIRECTORY", VORN_ADDONS, 0);
    Main* application = new Main(testSmtpProgram());
    std::thread test([&] {
        EXPECT_TRUE(waitUntil([&] { return application->hasStarted(); }));
        application->SetPulseRate(0);
        body();
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    });
    application->Run();
    test.join();
    delete application;
}

// One pulse to every client, through the application.
inline void pulse() {
    be_app_messenger.SendMessage(B_PULSE);
}

// Resident memory of this process in KiB.
inline long residentKiB() {
    long pages = 0, resident = 0;
    FILE* file = fopen("/proc/self/statm", "r");
    if (file != nullptr) {
        if (fscanf(file, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(file);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace smtp_testing
