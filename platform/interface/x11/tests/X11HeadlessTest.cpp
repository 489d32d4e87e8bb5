// Processes that stay headless: when told to, without a display, and once the display goes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ScratchFolder.h"
#include "X11TestSupport.h"

namespace {

using namespace x11_test;

// The probe program with its standard input and output on pipes and its errors in a file.
class Probe {
public:
    // The child gets this process's environment with the settings laid over it, and its pipes and
    // error file through the spawn actions. When the pipes cannot be made, the members keep their
    // starting values, and readLine() then returns an empty string.
    Probe(const std::map<std::string, std::string>& settings, const std::string& errorPath) {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; entry++) {
            std::string text(*entry);
            // An inherited entry gives way to a setting of the same name: "DISPLAY=:5" is looked
            // up as "DISPLAY". Keeping both would leave it open which one the probe reads.
            if (settings.count(text.substr(0, text.find('='))) == 0)
                entries.push_back(text);
        }
        for (const auto& [name, value] : settings)
            entries.push_back(name + "=" + value);
        std::vector<char*> environment;
        for (std::string& entry : entries)
            environment.push_back(entry.data());
        environment.push_back(nullptr);
        int in[2], out[2];
        // Close-on-exec keeps the four pipe ends themselves out of the probe, which holds only the
        // copies made by dup2. A probe that inherited in[1] would keep its own input open and
        // never see it end.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char program[] = X11_PROBE;
        char* argv[] = {program, nullptr};
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environment.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The probe's ends are closed here so that the probe is the output pipe's only writer, and
        // readLine() meets the end of output once the probe is gone.
        close(in[0]);
        close(out[1]);
        input = in[1];
        output = fdopen(out[0], "r");
    }
    ~Probe() {
        closeInput();
        if (output != nullptr)
            fclose(output);
        // wait() sets pid back to -1 once it has collected the process, so a number the system may
        // have given to another process is not killed here.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // The next line the probe writes, without its newline; empty at its end.
    std::string readLine() {
        char line[256];
        if (output == nullptr || fgets(line, sizeof(line), output) == nullptr)
            return std::string();
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    bool drawAgain() { return write(input, "\n", 1) == 1; }
    void closeInput() {
        if (input >= 0)
            close(input);
        input = -1;
    }
    // Its exit status, once it ended; -1 when it was killed.
    int wait() {
        // Blocks until the probe ends, and the probe stays in its loop until its input does, so
        // closeInput() comes first.
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    int input = -1;
    FILE* output = nullptr;
};

std::string fileText(const std::string& path) {
    return run("cat " + path);
}

TEST(X11HeadlessTest, ModuleIsNotLoadedWhenHeadlessIsAskedOrNoDisplayIsNamed) {
    testing_support::XvfbServer server;
    ASSERT_FALSE(server.display().empty());
    testing_support::ScratchFolder folder;
    struct Case {
        const char* display;
        const char* headless;
    };
    // The null display stands for the running server's, so in the second case the setting alone
    // keeps the module out although a display could be reached.
    const Case cases[] = {{"", "0"}, {nullptr, "1"}};
    for (const Case& setting : cases) {
        std::string display = setting.display != nullptr ? setting.display : server.display();
        Probe probe({{"DISPLAY", display}, {"KESSALY_HEADLESS", setting.headless}},
                    folder.path("errors"));
        EXPECT_EQ(probe.readLine(), "loaded 0") << display << " " << setting.headless;
        // The number counts drawing passes since the window was made. The first came before the
        // "loaded" line, so the first redraw reports 2.
        EXPECT_EQ(probe.drawAgain() ? probe.readLine() : "", "drawn 2");
        probe.closeInput();
        EXPECT_EQ(probe.wait(), 0);
        EXPECT_EQ(fileText(folder.path("errors")), "");
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    EXPECT_NE(run("xwininfo -name Probe 2>&1").find("No window"), std::string::npos);
}

TEST(X11HeadlessTest, UnreachableDisplayLeavesTheProcessHeadlessWithOneLine) {
    testing_support::ScratchFolder folder;
    Probe probe({{"DISPLAY", ":999"}, {"KESSALY_HEADLESS", "0"}}, folder.path("errors"));
    EXPECT_EQ(probe.readLine(), "loaded 1");
    probe.closeInput();
    EXPECT_EQ(probe.wait(), 0);
    EXPECT_EQ(fileText(folder.path("errors")),
              "kessaly: cannot open the display :999, windows stay headless\n");
}

TEST(X11HeadlessTest, ProcessGoesOnDrawingHeadlessWhenItsDisplayGoes) {
    auto server = std::make_unique<testing_support::XvfbServer>();
    ASSERT_FALSE(server->display().empty());
    setenv("DISPLAY", server->display().c_str(), 1);
    testing_support::ScratchFolder folder;
    Probe probe({{"KESSALY_HEADLESS", "0"}}, folder.path("errors"));
    ASSERT_EQ(probe.readLine(), "loaded 1");
    ASSERT_FALSE(windowId("Probe").empty());
    ASSERT_TRUE(probe.drawAgain());
    EXPECT_EQ(probe.readLine(), "drawn 2");

    server.reset();
    // Two redraws after the loss: drawing must go on past the one that may meet it, and the error
    // file must still hold a single line.
    for (const char* expected : {"drawn 3", "drawn 4"}) {
        ASSERT_TRUE(probe.drawAgain());
        EXPECT_EQ(probe.readLine(), expected);
    }
    probe.closeInput();
    EXPECT_EQ(probe.wait(), 0);
    EXPECT_EQ(fileText(folder.path("errors")),
              "kessaly: lost the display, windows continue headless\n");
}

} // namespace
