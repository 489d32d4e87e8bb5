// What the tests of both servers share: a server made in the test's process on a scratch
// volume, with the settings file the test writes, and ended as its application ends it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "BLooper.h"
#include "LoopbackClient.h"
#include "ScratchFolder.h"
#include "TestFiles.h"

namespace server_testing {

// Quits a looper that ran, the way to end one held by a smart pointer.
struct LooperQuitter {
    void operator()(BLooper* looper) const {
        looper->Lock();
        looper->Quit();
    }
};

class InProcessServer {
public:
    // name is the program's: its settings file is "<name>_settings".
    explicit InProcessServer(const char* name) : name(name), port(testing_support::freePort()) {
        std::filesystem::create_directories(settingsFolder());
    }

    // Writes the settings file: a Port line for the test's port, a LogFile line, then lines.
    void writeSettingsFile(const std::string& lines, mode_t mode = 0600) const {
        std::ofstream(settingsPath(), std::ios::binary)
            << "Port " << port << "\nLogFile " << logPath() << "\n"
            << lines;
        chmod(settingsPath().c_str(), mode);
    }

    std::string settingsFolder() const { return volume.path("home/config/settings"); }
    std::string settingsPath() const { return settingsFolder() + "/" + name + "_settings"; }
    std::string logPath() const { return volume.path(name + ".log"); }
    std::string log() const { return testing_support::readFile(logPath()); }
    const std::string& root() const { return volume.root(); }

    testing_support::ScratchVolume volume;
    const std::string name;
    const uint16 port;

protected:
    // As the application ends them: the listener, then the logger and the settings.
    template <class ListenerType, class LoggerType, class SettingsType>
    static void endParts(ListenerType*& listener, LoggerType*& logger, SettingsType*& settings) {
        delete listener;
        listener = nullptr;
        if (logger != nullptr)
            LooperQuitter()(logger);
        logger = nullptr;
        if (settings != nullptr)
            LooperQuitter()(settings);
        settings = nullptr;
    }
};

} // namespace server_testing
