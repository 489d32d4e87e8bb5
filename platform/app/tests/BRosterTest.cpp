// Tests of the roster: launching by signature through the application table, finding running
// applications and their details, and the table's rules.
#include "BRoster.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "ApplicationTestSupport.h"

using namespace application_testing;

namespace {

// Well-formed, but expected to have no program in the test's table, so launching it must give
// B_LAUNCH_FAILED_APP_NOT_FOUND and not the B_BAD_VALUE of a malformed signature.
constexpr const char* kTrackingSignature = "application/x-vnd.Tarvenix.Skelvin";

// Gives what follows the last slash: in "/bin/false" it is at index 4, so the result starts at 5,
// "false". Without a slash, rfind gives npos, npos + 1 wraps to 0 and the whole string comes back.
std::string leafOf(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Asks the launched peer to quit and waits until it no longer answers.
void quitPeer() {
    // The result of the send is not looked at; the wait below decides whether the peer has gone.
    BMessenger(kPeerSignature).SendMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(waitUntil([] { return !be_roster->IsRunning(kPeerSignature); }));
}

// The peer launched through the test's application table.
class LaunchedPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before Launch, which looks the signature up in this table.
        setenv("KESSALY_APP_TABLE", KESSALY_TEST_APP_TABLE, 1);
        // A peer already running would turn the launch into B_ALREADY_RUNNING. A failed ASSERT in
        // SetUp also keeps the test body from running.
        ASSERT_FALSE(be_roster->IsRunning(kPeerSignature));
        ASSERT_EQ(B_OK, be_roster->Launch(kPeerSignature, NULL, &team));
    }

    TemporaryRoot root;
    // Starts as an impossible id, so a launch that reports B_OK without filling it in is caught.
    team_id team = -1;
};

TEST_F(LaunchedPeerTest, LaunchStartsTheProgramAndTheRosterFindsItUntilItQuits) {
    EXPECT_GT(team, 0);
    EXPECT_NE(getpid(), team);
    // Asked straight after Launch with no waiting: B_OK has to mean that the peer can already be
    // found.
    EXPECT_TRUE(be_roster->IsRunning(kPeerSignature));
    EXPECT_EQ(team, be_roster->TeamFor(kPeerSignature));
    quitPeer();
    EXPECT_EQ(B_BAD_PORT_ID, be_roster->TeamFor(kPeerSignature));
}

TEST_F(LaunchedPeerTest, SecondLaunchFindsTheFirstRunning) {
    team_id again = -1;
    // The result is not B_OK, yet the id is still filled in, with that of the first instance.
    EXPECT_EQ(B_ALREADY_RUNNING, be_roster->Launch(kPeerSignature, NULL, &again));
    EXPECT_EQ(team, again);
    quitPeer();
}

TEST_F(LaunchedPeerTest, AppInfoAndFindAppNameTheLaunchedProgram) {
    app_info info;
    ASSERT_EQ(B_OK, be_roster->GetAppInfo(kPeerSignature, &info));
    EXPECT_EQ(team, info.team);
    EXPECT_STREQ(kPeerSignature, info.signature);
    // Asserted because the comparison below reads the name as a C string.
    ASSERT_NE(nullptr, info.ref.name);
    EXPECT_EQ(leafOf(APP_PEER_PATH), info.ref.name);

    entry_ref ref;
    ASSERT_EQ(B_OK, be_roster->FindApp(kPeerSignature, &ref));
    // One ref comes from the running process and the other from the table; both must name the same
    // file.
    EXPECT_EQ(info.ref, ref);
    quitPeer();
}

TEST(BRosterTest, LaunchDeliversTheInitialMessage) {
    TemporaryRoot root;
    setenv("KESSALY_APP_TABLE", KESSALY_TEST_APP_TABLE, 1);
    std::string log = root.path() + "/peer.log";
    // Set before the launch so that the peer inherits it, and removed after the quit so that peers
    // of later tests do not.
    setenv("KESSALY_PEER_LOG", log.c_str(), 1);

    BMessage initial('INIT');
    EXPECT_EQ(B_OK, be_roster->Launch(kPeerSignature, &initial));
    BMessage second('AGIN');
    // B_ALREADY_RUNNING does not mean the message was dropped: AGIN must appear in the log below.
    EXPECT_EQ(B_ALREADY_RUNNING, be_roster->Launch(kPeerSignature, &second));
    quitPeer();
    unsetenv("KESSALY_PEER_LOG");
    // The peer can stop answering before it has written its last line, so quitPeer returning is
    // not enough to read the log.
    EXPECT_TRUE(waitUntil([&] { return readFile(log).find("ended") != std::string::npos; }));
    // Comparing the whole log also proves the order of the messages and, by its single "ready",
    // that the second launch started no other process.
    EXPECT_EQ("ready\nmessage INIT\nmessage AGIN\nquit-requested\nended\n", readFile(log));
}

TEST(BRosterTest, LaunchOfARunningApplicationReportsAMessageItCouldNotDeliver) {
    TemporaryRoot root;
    std::string log = root.path() + "/peer.log";
    PeerProcess peer;
    ASSERT_TRUE(peer.startRunning(kPeerSignature, log));

    // Larger than a frame, so it cannot travel.
    BMessage huge('HUGE');
    // These bytes alone fill the largest frame, so with anything else the message carries it goes
    // over.
    std::string bytes(application_port::kMaxFrameSize, 'x');
    ASSERT_EQ(B_OK, huge.AddData("bytes", B_RAW_TYPE, bytes.data(), ssize_t(bytes.size())));
    team_id team = -1;
    // The failed delivery takes the place of B_ALREADY_RUNNING, but the id of the running peer is
    // still reported.
    EXPECT_EQ(B_BAD_VALUE, be_roster->Launch(kPeerSignature, &huge, &team));
    EXPECT_EQ(peer.pid(), team);

    BMessage small('SMAL');
    // Reset so that the next check cannot pass on the id left by the launch above.
    team = -1;
    EXPECT_EQ(B_ALREADY_RUNNING, be_roster->Launch(kPeerSignature, &small, &team));
    EXPECT_EQ(peer.pid(), team);

    ASSERT_EQ(B_OK, BMessenger(kPeerSignature).SendMessage(B_QUIT_REQUESTED));
    int status = -1;
    // Waiting for the exit of the process itself means the log is finished, so it needs no polling
    // here. It must hold no trace of HUGE.
    ASSERT_TRUE(peer.waitForExit(&status));
    EXPECT_EQ("ready\nmessage SMAL\nquit-requested\nended\n", readFile(log));
}

TEST(BRosterTest, SignaturesWithoutAProgramFailCleanly) {
    TemporaryRoot root;
    setenv("KESSALY_APP_TABLE", KESSALY_TEST_APP_TABLE, 1);
    struct Case {
        const char* signature;
        status_t expected;
    } cases[] = {
        {kTrackingSignature, B_LAUNCH_FAILED_APP_NOT_FOUND},
        {"application/x-vnd.Kessaly-unknown", B_LAUNCH_FAILED_APP_NOT_FOUND},
        {NULL, B_BAD_VALUE},
        {"not valid", B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature == NULL ? "NULL" : c.signature);
        // An arbitrary value that must survive: a launch that fails this way leaves the caller's
        // variable alone.
        team_id team = -7;
        EXPECT_EQ(c.expected, be_roster->Launch(c.signature, NULL, &team));
        EXPECT_EQ(-7, team);
        entry_ref ref;
        EXPECT_EQ(c.expected, be_roster->FindApp(c.signature, &ref));
        EXPECT_FALSE(be_roster->IsRunning(c.signature));
    }
}

TEST(BRosterTest, QueriesOfAnApplicationThatDoesNotRun) {
    TemporaryRoot root;
    EXPECT_FALSE(be_roster->IsRunning(kPeerSignature));
    EXPECT_EQ(B_BAD_PORT_ID, be_roster->TeamFor(kPeerSignature));
    app_info info;
    EXPECT_EQ(B_BAD_PORT_ID, be_roster->GetAppInfo(kPeerSignature, &info));
    // A malformed signature is told apart from a valid one that is not running, which gives
    // B_BAD_PORT_ID.
    EXPECT_EQ(B_BAD_VALUE, be_roster->TeamFor("bad signature"));
    EXPECT_EQ(B_BAD_VALUE, be_roster->GetAppInfo(kPeerSignature, NULL));
}

TEST(BRosterTest, QueriesCreateNoRuntimeFolder) {
    TemporaryRoot root;
    EXPECT_FALSE(be_roster->IsRunning(kPeerSignature));
    EXPECT_EQ(B_BAD_PORT_ID, be_roster->TeamFor(kPeerSignature));
    app_info info;
    EXPECT_EQ(B_BAD_PORT_ID, be_roster->GetAppInfo(kPeerSignature, &info));
    // Starts as B_OK, so the check fails if the constructor does not write its result.
    status_t result = B_OK;
    BMessenger messenger(kPeerSignature, -1, &result);
    EXPECT_EQ(B_BAD_PORT_ID, result);
    EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND, be_roster->Launch(kPeerSignature));
    struct stat folderInfo;
    // lstat does not follow links, so even a dangling link at this path would count as something
    // created.
    int found = lstat((root.path() + "/run").c_str(), &folderInfo);
    // Saved at once, because the checks that follow may make calls that change errno.
    int error = errno;
    EXPECT_EQ(-1, found);
    EXPECT_EQ(ENOENT, error);
}

TEST(BRosterTest, QueriesRefuseAnUnsafeRuntimeFolder) {
    struct Case {
        const char* name;
        // In the third case the folder's own mode is fine, so only the link can be the reason for
        // the refusal.
        bool symbolicLink;
        mode_t mode;
    } cases[] = {
        {"readable by others", false, 0755},
        {"writable by others", false, 0733},
        {"a link to a safe folder", true, 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case, since mkdir would fail on folders left by the one before.
        TemporaryRoot root;
        std::string run = root.path() + "/run";
        // The runtime folder is named by the effective user id, for example run/1000.
        std::string folder = run + "/" + std::to_string(geteuid());
        ASSERT_EQ(0, mkdir(run.c_str(), 0755));
        std::string made = c.symbolicLink ? root.path() + "/elsewhere" : folder;
        ASSERT_EQ(0, mkdir(made.c_str(), 0700));
        // mkdir's mode is cut by the umask and chmod's is not: under umask 022 a mkdir with 0733
        // would give 0711, which others cannot write.
        ASSERT_EQ(0, chmod(made.c_str(), c.mode));
        if (c.symbolicLink) {
            ASSERT_EQ(0, symlink(made.c_str(), folder.c_str()));
        }
        // Not B_BAD_PORT_ID: a refused folder must not look like an application that does not run.
        EXPECT_EQ(B_PERMISSION_DENIED, be_roster->TeamFor(kPeerSignature));
        status_t result = B_OK;
        BMessenger messenger(kPeerSignature, -1, &result);
        EXPECT_EQ(B_PERMISSION_DENIED, result);
        // Restored so the root can be removed.
        ASSERT_EQ(0, chmod(made.c_str(), 0700));
    }
}

TEST(BRosterTest, ThisProcessesApplicationIsFound) {
    TemporaryRoot root;
    status_t error;
    // Declared after root, so it is destroyed first, while its folder still exists.
    BApplication app(kClientSignature, &error);
    ASSERT_EQ(B_OK, error);
    EXPECT_TRUE(be_roster->IsRunning(kClientSignature));
    EXPECT_EQ(getpid(), be_roster->TeamFor(kClientSignature));
    app_info fromRoster;
    app_info fromApplication;
    ASSERT_EQ(B_OK, be_roster->GetAppInfo(kClientSignature, &fromRoster));
    ASSERT_EQ(B_OK, app.GetAppInfo(&fromApplication));
    EXPECT_EQ(fromApplication.team, fromRoster.team);
    EXPECT_EQ(fromApplication.thread, fromRoster.thread);
    EXPECT_EQ(fromApplication.ref, fromRoster.ref);
    EXPECT_STREQ(fromApplication.signature, fromRoster.signature);
    team_id team = -1;
    // The running application found here is the caller itself, so no second process is started.
    EXPECT_EQ(B_ALREADY_RUNNING, be_roster->Launch(kClientSignature, NULL, &team));
    EXPECT_EQ(getpid(), team);
}

// A table written by the test, with the given lines, in the volume root's default place.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = root.path() + "/home/config/settings/Kessaly";
        std::string path;
        // mkdir makes one level at a time, so parents come first; the last entry is the folder
        // that writeTable writes to.
        for (const char* part :
             {"/home", "/home/config", "/home/config/settings", "/home/config/settings/Kessaly"}) {
            path = root.path() + part;
            ASSERT_EQ(0, mkdir(path.c_str(), 0755));
        }
        // Exists but has no execute bit, which separates B_LAUNCH_FAILED_EXECUTABLE from a program
        // that is not there.
        script = root.path() + "/not-executable";
        ASSERT_TRUE(writeFile(script, "#!/bin/sh\n", 0644));
    }
    bool writeTable(const std::string& content, mode_t mode = 0644) {
        return writeFile(folder + "/applications", content, mode);
    }

    TemporaryRoot root;
    std::string folder;
    std::string script;
};

TEST_F(TableTest, EachLineNamesOneProgramAndTheFirstOneCounts) {
    // The first entry has leading blanks, a tab as separator and trailing blanks with a carriage
    // return, all of which must be dropped. The second repeats the signature; if it won, the leaf
    // found below would be "false".
    ASSERT_TRUE(writeTable(
        std::string("# the test peer\n\n") + "   application/x-vnd.Kessaly-test-peer\t" +
        APP_PEER_PATH + "  \r\n" + "application/x-vnd.Kessaly-test-peer /bin/false\n" +
        "application/x-vnd.Kessaly-relative relative/path\n" + "application/x-vnd.Kessaly-alone\n" +
        "application/x-vnd.Kessaly-missing /nonexistent/program\n" +
        "application/x-vnd.Kessaly-script " + script + "\n" +
        "application/x-vnd.Kessaly-fails /bin/false\n"));
    entry_ref ref;
    ASSERT_EQ(B_OK, be_roster->FindApp(kPeerSignature, &ref));
    EXPECT_EQ(leafOf(APP_PEER_PATH), ref.name);

    // The last case is a prefix of the other signatures in the table, so it fails only if whole
    // signatures are compared. Relative paths and lines without a path count as no entry.
    struct Case {
        const char* signature;
        status_t expected;
    } cases[] = {
        {"application/x-vnd.Kessaly-relative", B_LAUNCH_FAILED_APP_NOT_FOUND},
        {"application/x-vnd.Kessaly-alone", B_LAUNCH_FAILED_APP_NOT_FOUND},
        {"application/x-vnd.Kessaly-missing", B_LAUNCH_FAILED_APP_NOT_FOUND},
        {"application/x-vnd.Kessaly-script", B_LAUNCH_FAILED_EXECUTABLE},
        // Ends at once without registering.
        {"application/x-vnd.Kessaly-fails", B_LAUNCH_FAILED},
        {"application/x-vnd.Kessaly", B_LAUNCH_FAILED_APP_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        EXPECT_EQ(c.expected, be_roster->Launch(c.signature));
    }

    team_id team = -1;
    // The failed launches above must not keep a good entry from starting.
    ASSERT_EQ(B_OK, be_roster->Launch(kPeerSignature, NULL, &team));
    EXPECT_EQ(team, be_roster->TeamFor(kPeerSignature));
    quitPeer();
}

TEST_F(TableTest, TableOthersMayWriteIsIgnored) {
    std::string line = std::string(kPeerSignature) + " " + APP_PEER_PATH + "\n";
    // 0664 lets the group write and 0646 lets others write; either is enough to have the table
    // ignored. The trace shows the modes in decimal, 436 and 422.
    for (mode_t mode : {mode_t(0664), mode_t(0646)}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(writeTable(line, mode));
        entry_ref ref;
        EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND, be_roster->FindApp(kPeerSignature, &ref));
        EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND, be_roster->Launch(kPeerSignature));
    }
    // The same line under a private mode is found, so the mode alone caused the failures above.
    ASSERT_TRUE(writeTable(line, 0600));
    entry_ref ref;
    EXPECT_EQ(B_OK, be_roster->FindApp(kPeerSignature, &ref));
}

TEST_F(TableTest, EnvironmentVariableNamesTheTableInstead) {
    ASSERT_TRUE(writeTable(std::string(kPeerSignature) + " " + APP_PEER_PATH + "\n"));
    std::string other = root.path() + "/other-table";
    ASSERT_TRUE(writeFile(other, "application/x-vnd.Kessaly-fails /bin/false\n", 0644));
    setenv("KESSALY_APP_TABLE", other.c_str(), 1);
    entry_ref ref;
    // The default table does list the peer, so this fails only if the named table replaces it and
    // is not merged with it.
    EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND, be_roster->FindApp(kPeerSignature, &ref));
    // FindApp only looks the program up: B_OK here, although launching /bin/false ends in
    // B_LAUNCH_FAILED.
    EXPECT_EQ(B_OK, be_roster->FindApp("application/x-vnd.Kessaly-fails", &ref));
    // A named table that does not exist counts as empty; there is no falling back to the default
    // one.
    setenv("KESSALY_APP_TABLE", (root.path() + "/no-such-table").c_str(), 1);
    EXPECT_EQ(B_LAUNCH_FAILED_APP_NOT_FOUND, be_roster->FindApp(kPeerSignature, &ref));
}

} // namespace
