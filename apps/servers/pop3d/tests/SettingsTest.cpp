// Tests of pop3d's settings: the User grammar, the file mode rule and the defaults.
#include "Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pop3TestSupport.h"
#include "StandardErrorCapture.h"

namespace {

using pop3_testing::Pop3Server;

// Every user as "name/password/target".
std::vector<std::string> usersOf(const Settings& settings) {
    std::vector<std::string> users;
    // The loop ends at the first null from getUser, so the result holds users in index order and
    // is empty when index 0 already gives none.
    for (uint32 index = 0; const User* user = settings.getUser(index); index++)
        users.push_back(std::string(user->getName()) + "/" + user->getPassword() + "/" +
                        user->getTarget());
    return users;
}

// LooperQuitter takes the place of plain delete in the pointer, so no test deletes the settings
// itself.
std::unique_ptr<Settings, server_testing::LooperQuitter> readSettings() {
    return std::unique_ptr<Settings, server_testing::LooperQuitter>(new Settings());
}

TEST(Pop3SettingsTest, UserLinesFollowTheGrammar) {
    struct UserCase {
        const char* line;
        std::vector<std::string> users;
    };
    // Password and Target may come in either order, but both are needed. The unknown key Colour is
    // skipped together with its value, and a repeated Password replaces the first. The C++ text
    // a\\\"b is a\"b in the file and gives a"b. In the last two rows Password stands last because
    // "#", even inside quotes, and ";" cut off the rest of the line, which would take a later
    // Target with it.
    const UserCase cases[] = {
        {"User joe Password secret Target mail", {"joe/secret/mail"}},
        {"user joe password secret target mail", {"joe/secret/mail"}},
        {"User joe Target mail Password secret", {"joe/secret/mail"}},
        {"User joe Password secret", {}},
        {"User joe Target mail", {}},
        {"User joe Password secret Colour blue Target mail", {"joe/secret/mail"}},
        {"User joe Password one Password two Target mail", {"joe/two/mail"}},
        {"User joe Target mail Password", {}},
        {"User joe", {}},
        {"User", {}},
        {"User \"j o\" Password \"a b\" Target mail", {"j o/a b/mail"}},
        {"User joe Password a\\\"b Target mail", {"joe/a\"b/mail"}},
        {"User joe Password x\\\\y Target mail", {"joe/x\\y/mail"}},
        {"User joe Target mail Password \"p#w\"", {"joe/p/mail"}},
        {"User joe Target mail Password p;w", {"joe/p/mail"}},
    };
    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.line);
        Pop3Server server;
        server.writeSettings(std::string(c.line) + "\n");
        // The temporary settings live until the end of this statement, and usersOf has copied the
        // texts into strings by then.
        EXPECT_EQ(usersOf(*readSettings()), c.users);
    }
}

TEST(Pop3SettingsTest, UsersKeepFileOrderAndShareNames) {
    Pop3Server server;
    // The name joe comes twice with different passwords and targets; both entries must stay,
    // neither merged nor replaced.
    server.writeSettings("User joe Password one Target a\nUser joe Password two Target b\n"
                         "User ann Password x Target c\n");
    const std::vector<std::string> expected = {"joe/one/a", "joe/two/b", "ann/x/c"};
    EXPECT_EQ(usersOf(*readSettings()), expected);
}

// A file others can read keeps its other lines but gives no user, and says why once.
TEST(Pop3SettingsTest, FileReadableByOthersHasItsUsersRefused) {
    // Read permission for the group alone, as in 0640, is enough to refuse the users; 0400 shows
    // that the owner needs no write permission.
    const struct {
        mode_t mode;
        size_t users;
    } cases[] = {{0600, 2}, {0400, 2}, {0640, 0}, {0644, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Pop3Server server;
        // Port stands between the two User lines, so the test also shows that a refused User line
        // does not stop the reading of what follows.
        server.writeSettings("User joe Password a Target t\nPort 4242\nUser ann Password b "
                             "Target u\n",
                             c.mode);
        // The capture must start before the settings are built, since the complaint is written
        // while they read the file.
        testing_support::StreamCapture errors;
        auto settings = readSettings();
        errors.restore();
        EXPECT_EQ(usersOf(*settings).size(), c.users);
        EXPECT_EQ(settings->getPortNumber(1), 4242);
        const std::string path = server.settingsFolder() + "/pop3d_settings";
        const std::string said = "pop3d: " + path +
                                 " can be read by others, so its User lines are ignored; "
                                 "chmod 600 " +
                                 path + "\n";
        // The whole text is compared, so a second complaint for the second User line would fail
        // the test.
        EXPECT_EQ(errors.text(), c.users == 0 ? said : "");
    }
}

TEST(Pop3SettingsTest, MissingFileGivesTheDefaults) {
    // Nothing is written to the volume here, so the settings find no file to read.
    testing_support::ScratchVolume volume;
    auto settings = readSettings();
    EXPECT_EQ(settings->getPortNumber(0), 110);
    EXPECT_EQ(settings->getPortNumber(1), 0);
    EXPECT_STREQ(settings->getLogFile(), "smtpd.log");
    EXPECT_EQ(settings->getUser(0), nullptr);
    EXPECT_EQ(settings->getMaxConnections(), 50);
    EXPECT_TRUE(settings->getResolveHostNames());
    EXPECT_EQ(settings->getListenAddress(), 0u);
}

} // namespace
