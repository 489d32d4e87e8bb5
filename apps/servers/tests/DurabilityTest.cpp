// smtpd acknowledges a message only once it is on disk: with a probe preloaded that records
// every sync and every "250 OK" sent, each 250 must follow the syncs of the message's file, of
// its folder and of the commit of its attributes; concurrent sessions share commit syncs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "LoopbackClient.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "StoreFixture.h"
#include "TestFiles.h"

namespace {

using testing_support::LoopbackClient;
using testing_support::ScratchFolder;
using testing_support::ServerProcess;

// Each test runs a real server process with the probe preloaded, talks to it over loopback
// connections, stops it and only then reads the probe's log as an ordered list of events. A
// position in that list stands for time, so each claim about order is a comparison of indices. The
// smtpd test also reads the stored messages back to find the file behind a subject, and uses
// client ports to find the session behind an answer. The test's own process has KESSALY_ROOT set
// only while it stores or reads messages; the server gets its copy through setEnvironment.
struct Event {
    long thread;
    std::string what; // "sync-begin", "sync" (its end) or "answer"
    // For a sync, the file or folder synced; for an answer the smtpd test reads it as the client's
    // port in decimal, the key of sessionOfPort.
    std::string path;
};

// Splits each line into thread, kind and the rest: "17 sync /tmp/a b" gives thread 17, "sync" and
// "/tmp/a b".
std::vector<Event> eventsOf(const std::string& log) {
    std::vector<Event> events;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        Event event;
        fields >> event.thread >> event.what;
        // std::ws drops the blank before the path, while getline keeps blanks inside it.
        std::getline(fields >> std::ws, event.path);
        events.push_back(event);
    }
    return events;
}

TEST(DurabilityTest, EveryAcknowledgementFollowsTheSyncsOfItsMessage) {
    constexpr int sessions = 20;
    constexpr int messagesPerSession = 5;
    ScratchFolder folder;
    const uint16 port = testing_support::freePort();
    const std::string settings = folder.path("home/config/settings");
    std::filesystem::create_directories(settings);
    // The temporary stream closes at the end of the statement, so the settings are complete before
    // the server starts.
    std::ofstream(settings + "/smtpd_settings")
        << "Port " << port << "\nLogFile " << folder.path("log")
        << "\nDomainName mx.test\nRelayFilter AllowedRecipient *@local.test\n";
    const std::string probeLog = folder.path("probe.log");

    ServerProcess process(SMTPD_PATH);
    process.setEnvironment("KESSALY_ROOT", folder.root());
    process.setEnvironment("LD_PRELOAD", DURABILITY_PROBE_PATH);
    process.setEnvironment("KESSALY_PROBE_LOG", probeLog);
    // The probe comes before a sanitizer's runtime in the list of libraries.
    const char* asan = getenv("ASAN_OPTIONS");
    process.setEnvironment("ASAN_OPTIONS",
                           std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    ASSERT_TRUE(process.start());

    // Each session's client port names the session in the probe's records.
    std::atomic<int> acknowledged{0};
    // Sized before the threads start; each thread writes only its own element, and the ports are
    // read after the joins, so no lock is needed.
    std::vector<uint16> clientPorts(sessions);
    std::vector<std::thread> clients;
    for (int session = 0; session < sessions; session++) {
        // session is captured by value because the loop changes it while threads run; what is
        // captured by reference outlives them through the joins below.
        clients.emplace_back([&, session] {
            LoopbackClient client(port);
            sockaddr_in own{};
            socklen_t length = sizeof(own);
            getsockname(client.socketDescriptor(), reinterpret_cast<sockaddr*>(&own), &length);
            clientPorts[static_cast<size_t>(session)] = ntohs(own.sin_port);
            // Takes the greeting off the stream, so that it is not mistaken for the answer to
            // HELO.
            client.readLine();
            client.smtpCommand("HELO me");
            for (int message = 0; message < messagesPerSession; message++) {
                client.smtpCommand("MAIL FROM:<s@sender.test>");
                client.smtpCommand("RCPT TO:<u@local.test>");
                client.smtpCommand("DATA");
                const std::string body = "Subject: " + std::to_string(session) + "/" +
                                         std::to_string(message) + "\r\n\r\nbody\r\n.";
                if (client.smtpCommand(body) == "250 OK")
                    acknowledged++;
            }
            client.smtpCommand("QUIT");
        });
    }
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(process.stop(), 0) << process.errors();
    constexpr int messages = sessions * messagesPerSession;
    // The analysis below counts three answers per message, so it makes sense only if all 20 * 5 =
    // 100 messages were accepted.
    ASSERT_EQ(acknowledged, messages);

    // The file of each message, by the subject that names its session and number.
    setenv("KESSALY_ROOT", folder.root().c_str(), 1);
    std::map<std::string, std::string> fileOf;
    for (const std::string& path : testing_support::storedFiles(folder.root())) {
        auto message = testing_support::readStored(path);
        ASSERT_NE(message, nullptr);
        fileOf[message->GetHeaderContent("Subject", 0)] = path;
    }
    unsetenv("KESSALY_ROOT");
    ASSERT_EQ(fileOf.size(), static_cast<size_t>(messages));
    std::map<std::string, int> sessionOfPort;
    for (int session = 0; session < sessions; session++)
        sessionOfPort[std::to_string(clientPorts[static_cast<size_t>(session)])] = session;

    const std::string database = folder.path(".kessaly-attributes.db");
    const std::vector<Event> events = eventsOf(testing_support::readFile(probeLog));
    // Every sync with the positions of its start and end.
    struct Sync {
        std::string path;
        size_t begin;
        size_t end;
    };
    std::vector<Sync> syncs;
    for (size_t index = 0; index < events.size(); index++) {
        if (events[index].what != "sync")
            continue;
        size_t begin = index;
        // Walks back to the nearest start with the same thread and path, since syncs of other
        // threads may lie between. With starts of a by thread 7 at 0 and of b by thread 8 at 1,
        // the end of a by thread 7 at 2 gives {a, 0, 2}. Without a recorded start, begin stops at
        // 0, which syncBetween never accepts.
        while (begin > 0 && !(events[begin].what == "sync-begin" &&
                              events[begin].thread == events[index].thread &&
                              events[begin].path == events[index].path))
            begin--;
        syncs.push_back({events[index].path, begin, index});
    }
    // The sync of a path that matches, started after after and ended first, before before.
    auto syncBetween = [&](size_t after, size_t before,
                           const std::function<bool(const std::string&)>& matches) {
        // Taking the earliest end leaves the widest span for the next sync in the chain. The
        // pointer stays valid because syncs no longer grows; it is null if nothing matches.
        const Sync* found = nullptr;
        for (const Sync& sync : syncs) {
            if (sync.begin > after && sync.end < before && matches(sync.path) &&
                (found == nullptr || sync.end < found->end))
                found = &sync;
        }
        return found;
    };
    auto isLog = [&](const std::string& path) {
        return path == database || path == database + "-wal";
    };
    std::map<int, int> answered; // per session
    int commitSyncs = 0;
    for (size_t index = 0; index < events.size(); index++) {
        const Event& event = events[index];
        if (event.what != "answer") {
            // Counts only the ends, so that a sync with its two events counts once.
            commitSyncs += event.what == "sync" && isLog(event.path) ? 1 : 0;
            continue;
        }
        // Must precede the lookup, where operator[] would turn an unknown port into session 0.
        ASSERT_EQ(sessionOfPort.count(event.path), 1u) << event.path;
        const int session = sessionOfPort[event.path];
        // MAIL, RCPT and the final "." each get "250 OK"; the third is the message's.
        const int answer = answered[session]++;
        if (answer % 3 != 2)
            continue;
        // In session 3, answer 8 has 8 % 3 = 2 and 8 / 3 = 2, so it acknowledges the message with
        // subject "3/2"; answer 7 was that message's RCPT.
        const std::string subject = std::to_string(session) + "/" + std::to_string(answer / 3);
        SCOPED_TRACE("message " + subject);
        const std::string file = fileOf[subject];
        const std::string parent = std::filesystem::path(file).parent_path();
        // The file synced, then its folder, then the commit's log, each sync started after the
        // one before had ended, all before the 250.
        const Sync* fileSync = nullptr;
        // syncs is ordered by end, so this keeps the last sync of the file completed before the
        // answer.
        for (const Sync& sync : syncs) {
            if (sync.path == file && sync.end < index)
                fileSync = &sync;
        }
        ASSERT_NE(fileSync, nullptr) << "file not synced before the 250";
        // With the file's sync ended at 10 and the answer at 20, a folder sync over 12 to 14
        // counts; one started at 9 does not, though it may end later.
        const Sync* folderSync = syncBetween(
            fileSync->end, index, [&](const std::string& path) { return path == parent; });
        ASSERT_NE(folderSync, nullptr) << "folder not synced after the file, before the 250";
        // The commit may have been synced by another session's thread, as shared commits require,
        // so threads are not compared here.
        EXPECT_NE(syncBetween(folderSync->end, index, isLog), nullptr)
            << "no commit synced after the folder, before the 250";
    }
    int answers = 0;
    for (const auto& [session, count] : answered)
        answers += count;
    // Keeps the loop from passing merely because answers are absent from the log: 100 messages
    // need 300.
    EXPECT_EQ(answers, 3 * messages);
    // Concurrent sessions share commits.
    EXPECT_LT(commitSyncs, messages);
    // Zero syncs would also satisfy the upper bound.
    EXPECT_GT(commitSyncs, 0);
}

// pop3d's QUIT answers only once the status changes of its deletions are committed to disk.
TEST(DurabilityTest, QuitAnswersAfterItsDeletionsAreCommitted) {
    ScratchFolder folder;
    const uint16 port = testing_support::freePort();
    const std::string settings = folder.path("home/config/settings");
    std::filesystem::create_directories(settings);
    std::ofstream(settings + "/pop3d_settings")
        << "Port " << port << "\nLogFile " << folder.path("log")
        << "\nUser joe Password secret Target joe\n";
    chmod((settings + "/pop3d_settings").c_str(), 0600);
    setenv("KESSALY_ROOT", folder.root().c_str(), 1);
    // Stored before the server starts, so that the session finds three messages to number.
    for (int index = 0; index < 3; index++)
        ASSERT_TRUE(testing_support::storeMessage(
            {"Message-ID: <" + std::to_string(index) + "@test>", "", "body"}, "joe"));
    unsetenv("KESSALY_ROOT");
    const std::string probeLog = folder.path("probe.log");

    ServerProcess process(POP3D_PATH);
    process.setEnvironment("KESSALY_ROOT", folder.root());
    process.setEnvironment("LD_PRELOAD", DURABILITY_PROBE_PATH);
    process.setEnvironment("KESSALY_PROBE_LOG", probeLog);
    // Has the probe record this reply as the answer, in place of the "250 OK" that the smtpd test
    // relies on.
    process.setEnvironment("KESSALY_PROBE_ANSWER", "+OK POP3 server signing off");
    const char* asan = getenv("ASAN_OPTIONS");
    process.setEnvironment("ASAN_OPTIONS",
                           std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
    ASSERT_TRUE(process.start());
    {
        LoopbackClient client(port);
        client.readLine();
        auto command = [&](const std::string& line) {
            client.sendLine(line);
            // A missing reply becomes an empty string, which fails the comparison instead of
            // ending the test.
            return client.readLine().value_or("");
        };
        EXPECT_EQ(command("USER joe"), "+OK I see");
        EXPECT_EQ(command("PASS secret"), "+OK authorization successful");
        EXPECT_EQ(command("DELE 1"), "+OK message deleted");
        EXPECT_EQ(command("DELE 3"), "+OK message deleted");
        EXPECT_EQ(command("QUIT"), "+OK POP3 server signing off");
    }
    EXPECT_EQ(process.stop(), 0) << process.errors();

    const std::string database = folder.path(".kessaly-attributes.db");
    bool committed = false;
    bool answered = false;
    // Stops at the first answer, so a sync logged after it cannot set committed.
    for (const Event& event : eventsOf(testing_support::readFile(probeLog))) {
        if (event.what == "answer") {
            answered = true;
            break;
        }
        committed = committed || (event.what == "sync" &&
                                  (event.path == database || event.path == database + "-wal"));
    }
    EXPECT_TRUE(answered);
    EXPECT_TRUE(committed) << "no commit synced before the answer";
    setenv("KESSALY_ROOT", folder.root().c_str(), 1);
    std::vector<std::string> statuses;
    for (const std::string& path : testing_support::storedFiles(folder.root()))
        statuses.push_back(testing_support::readStored(path)->GetStatus());
    unsetenv("KESSALY_ROOT");
    // DELE 1 and DELE 3 mark the first and third messages "Old" and leave the second "New"; the
    // files themselves remain. The comparison is by position, so it needs storedFiles to list them
    // in the order of their numbers.
    const std::vector<std::string> expected = {"Old", "New", "Old"};
    EXPECT_EQ(statuses, expected);
}

} // namespace
