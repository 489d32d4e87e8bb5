// Helpers of the display tests: the test process's own X server, the X tools run against it,
// and a window that records the messages the display makes for it.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "BMessage.h"
#include "BWindow.h"
#include "TestFiles.h"
#include "XvfbServer.h"

namespace x11_test {

using testing_support::kLongWait;
using testing_support::waitUntil;

// Starts the process's X server before the first test and points the presenter at it; the
// presenter is loaded once per process, so every test of the process shares the server.
class DisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        server = std::make_unique<testing_support::XvfbServer>();
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("KESSALY_HEADLESS", "0", 1);
    }
    void TearDown() override { server.reset(); }

    std::unique_ptr<testing_support::XvfbServer> server;
};

// Runs a shell command (with the test's DISPLAY) and returns its standard output.
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    int result = pclose(pipe);
    if (status != nullptr)
        *status = result;
    return output;
}

// The value after "label" on its line of a tool's output, trimmed; empty when missing.
inline std::string field(const std::string& output, const std::string& label) {
    size_t at = output.find(label);
    if (at == std::string::npos)
        return std::string();
    at += label.size();
    size_t end = output.find('\n', at);
    std::string value = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    return value;
}

// The X window of the titled window, waiting for it to exist; "" when it never does.
inline std::string windowId(const std::string& title) {
    std::string id;
    waitUntil(
        [&] {
            id = field(run("xwininfo -name '" + title + "' 2>/dev/null"), "Window id:");
            id = id.substr(0, id.find(' '));
            return !id.empty();
        },
        kLongWait);
    return id;
}

inline std::string windowInfo(const std::string& id, const std::string& options = "") {
    return run("xwininfo " + options + " -id " + id + " 2>&1");
}

// A window that keeps a copy of every key, activation, move and resize message it handles,
// answers QuitRequested as told and reports its deletion.
class RecordingWindow : public BWindow {
public:
    RecordingWindow(BRect frame, const char* title, window_type type = B_TITLED_WINDOW,
                    uint32 flags = 0)
        : BWindow(frame, title, type, flags) {}
    ~RecordingWindow() override {
        if (deletedFlag != nullptr)
            *deletedFlag = true;
    }

    void DispatchMessage(BMessage* message, BHandler* handler) override {
        switch (message->what) {
        case B_KEY_DOWN:
        case B_KEY_UP:
        case B_WINDOW_ACTIVATED:
        case B_WINDOW_MOVED:
        case B_WINDOW_RESIZED: {
            std::lock_guard<std::mutex> guard(mutex);
            messages.push_back(*message);
            break;
        }
        default:
            break;
        }
        BWindow::DispatchMessage(message, handler);
    }
    bool QuitRequested() override { return agreesToQuit; }

    std::vector<BMessage> received(uint32 what) const {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<BMessage> found;
        for (const BMessage& message : messages) {
            if (message.what == what)
                found.push_back(message);
        }
        return found;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex);
        messages.clear();
    }

    std::atomic<bool> agreesToQuit{true};
    std::atomic<bool>* deletedFlag = nullptr;

private:
    mutable std::mutex mutex;
    std::vector<BMessage> messages; // guarded by mutex
};

inline void quit(BWindow* window) {
    if (window->Lock())
        window->Quit();
}

} // namespace x11_test
