// The client application shell in process: clients made per configuration and refused ones
// quit, pulses copied to every client, a reload rebuilding the clients, the three reports of a
// missing or unusable description file, target locks shared by names that differ in case, and
// quitting that removes every client.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CapturedStream.h"
#include "ShellTestSupport.h"
#include "StandardErrorCapture.h"
#include "fWindow.h"

namespace {

using shell_testing::ClientRecord;
using shell_testing::ProgramRoot;
using shell_testing::readFile;
using shell_testing::runApplication;
using shell_testing::testProgram;
using shell_testing::waitUntil;

using Names = std::vector<std::string>;

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        found++;
    return found;
}

TEST(ShellMainTest, MakesClientsFeedsThemPulsesRebuildsThemOnReloadAndRemovesThemOnQuit) {
    ProgramRoot root;
    const std::string log = root.path("test.log");
    ASSERT_TRUE(root.writeSettings("test_settings", "LogFile " + log +
                                                        "\nLogLevel Error\nServer a\n"
                                                        "Server b refuse\nServer c\n"));
    testing_support::StreamCapture output(STDOUT_FILENO);
    testing_support::StreamCapture errors(STDERR_FILENO);
    Main* application = new Main(testProgram());
    runApplication(application, [&] {
        ClientRecord& record = ClientRecord::get();
        EXPECT_TRUE(waitUntil([&] { return record.liveNames() == Names{"a", "c"}; }));
        {
            std::lock_guard<std::mutex> guard(record.lock);
            EXPECT_EQ(record.initialized, (Names{"a", "b", "c"}));
        }
        EXPECT_TRUE(
            waitUntil([&] { return record.pulsesOf("a") >= 2 && record.pulsesOf("c") >= 2; }));
        EXPECT_EQ(Main::getMain()->getMainWindow(), nullptr);

        // A changed file: every client is quit and the new ones made.
        ASSERT_TRUE(
            root.writeSettings("test_settings", "LogFile " + log + "\nLogLevel Error\nServer d\n"));
        EXPECT_TRUE(waitUntil([&] { return record.liveNames() == Names{"d"}; }));
        EXPECT_TRUE(waitUntil([&] { return record.pulsesOf("d") >= 1; }));
    });
    EXPECT_TRUE(ClientRecord::get().liveNames().empty());
    output.restore();
    // Failures inside the body went to the captured standard output.
    if (HasFailure())
        fprintf(stderr, "%s", output.text().c_str());
    errors.restore();

    // No description file: once on standard output, once in the log, once as the alert.
    const std::string text = "Cannot find gui configuration file!";
    EXPECT_EQ(count(output.text(), text + "\n"), 1u) << output.text();
    EXPECT_EQ(count(readFile(log), "[Error] " + text), 1u) << readFile(log);
    EXPECT_EQ(count(errors.text(), text), 1u) << errors.text();
    EXPECT_NE(errors.text().find("test 1.0b0"), std::string::npos) << errors.text();
    EXPECT_NE(errors.text().find("No problem"), std::string::npos) << errors.text();
}

TEST(ShellMainTest, DescriptionWithoutAMainWindowIsReportedAndTheClientsStillRun) {
    ProgramRoot root;
    ASSERT_TRUE(root.writeSettings("test_settings", "Server a\n"));
    ASSERT_TRUE(root.writeSettings("test_gui", "#define Other Window ( Name \"Other\" )\n"));
    testing_support::StreamCapture output(STDOUT_FILENO);
    Main* application = new Main(testProgram());
    runApplication(application, [&] {
        EXPECT_TRUE(waitUntil([&] { return ClientRecord::get().pulsesOf("a") >= 1; }));
        EXPECT_EQ(Main::getMain()->getMainWindow(), nullptr);
    });
    output.restore();
    // Failures inside the body went to the captured standard output.
    if (HasFailure())
        fprintf(stderr, "%s", output.text().c_str());
    EXPECT_EQ(count(output.text(), "Cannot create gui from configuration file!\n"), 1u)
        << output.text();
    EXPECT_EQ(count(output.text(), "Cannot find gui configuration file!"), 0u);
}

TEST(ShellMainTest, DescriptionWithAMainWindowIsShown) {
    ProgramRoot root;
    ASSERT_TRUE(root.writeSettings("test_settings", ""));
    ASSERT_TRUE(root.writeSettings(
        "test_gui", "#define Main Window ( Title \"Test\", Child VerticalGroup ( Name "
                    "\"MainGroup\" ) )\n"));
    testing_support::StreamCapture output(STDOUT_FILENO);
    Main* application = new Main(testProgram());
    runApplication(application, [&] {
        fWindow* window = Main::getMain()->getMainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_STREQ(window->getWindowTitle(), "Test");
    });
    output.restore();
    // Failures inside the body went to the captured standard output.
    if (HasFailure())
        fprintf(stderr, "%s", output.text().c_str());
    EXPECT_EQ(output.text().find("Cannot"), std::string::npos) << output.text();
}

TEST(ShellMainTest, TargetNamesThatDifferInCaseShareOneLock) {
    ProgramRoot root;
    ASSERT_TRUE(root.writeSettings("test_settings", ""));
    testing_support::StreamCapture output(STDOUT_FILENO);
    Main* application = new Main(testProgram());
    runApplication(application, [&] {
        Main* main = Main::getMain();
        EXPECT_TRUE(main->LockTarget("T"));
        EXPECT_FALSE(main->LockTarget("t"));
        EXPECT_TRUE(main->LockTarget("other"));
        EXPECT_EQ(main->getTargetSemaphoreByName("t"), main->getTargetSemaphoreByName("T"));
        EXPECT_EQ(main->getTargetSemaphoreByName("none"), nullptr);
        main->FreeTarget("t");
        EXPECT_TRUE(main->LockTarget("T"));
        main->FreeTarget("T");
        main->FreeTarget("other");
    });
}

} // namespace
