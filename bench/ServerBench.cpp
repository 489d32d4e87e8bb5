// The servers under load, as programs on a scratch volume over loopback: smtpd's durable
// message rate from 1 and from 20 sessions (with the mean number of messages per commit
// sync), pop3d's login and retrieval over a 10,000-message mailbox, and the memory and
// descriptors each idle connection of either server costs. Messages are 5 KB with 20 header
// lines.
//
// Usage: server_bench [stored]; stored (default 100000) is the number of messages the volume
// holds once the benchmark is done; 10,000 of them form the POP3 mailbox.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "BAttributeBatch.h"
#include "BNode.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "LoopbackClient.h"
#include "OS.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "TestFiles.h"
#include "TypeConstants.h"
#include "fs_index.h"
#include "mMessage822.h"

namespace {

using testing_support::LoopbackClient;
using testing_support::ServerProcess;

// The sizes depend on each other: the two SMTP runs deliver 2000 + 20 * 400 = 10,000 messages, as
// many as the mailbox holds, and main's lower limit of 2 * mailboxSize leaves room for just these
// two groups.
constexpr int mailboxSize = 10000;
constexpr int oneSessionMessages = 2000;
constexpr int sessions = 20;
constexpr int messagesPerSession = 400;
constexpr int logins = 20;
constexpr int idleConnections = 1000;
constexpr int storeBatch = 256;

double seconds(bigtime_t microseconds) {
    return static_cast<double>(microseconds) / 1e6;
}

// The header lines and body of a message of about 5 KB; header lines count the Message-ID.
std::vector<std::string> messageLines(const std::string& id, const std::string& subject) {
    std::vector<std::string> lines = {
        "Message-ID: <" + id + "@bench.test>",
        "From: Bench Sender <sender@bench.test>",
        "To: Bench Receiver <receiver@local.test>",
        "Subject: " + subject,
        "Date: Sat, 26 Dec 2026 10:00:00 +0000",
        "MIME-Version: 1.0",
        "Content-Type: text/plain",
    };
    // Seven lines are there already, so this adds the 13 from X-Bench-7 to X-Bench-19 and reaches
    // 20.
    for (int index = static_cast<int>(lines.size()); index < 20; index++)
        lines.push_back("X-Bench-" + std::to_string(index) + ": value " + std::to_string(index));
    lines.push_back("");
    // A body line is its number, a space and 72 characters, 74 or 75 in all, so the 60 lines make
    // 4490 characters before line ends. They begin with a digit, so none needs the extra dot that
    // SMTP wants before a line starting with one.
    std::string text(72, 'x');
    for (int line = 0; line < 60; line++)
        lines.push_back(std::to_string(line) + " " + text);
    return lines;
}

// The indices the router declares on every volume it runs on, so queries find their nodes.
void declareIndices() {
    BVolume volume;
    BVolumeRoster().GetBootVolume(&volume);
    for (const char* name :
         {"Kessaly:target", "Kessaly:status", "Kessaly:recipients", "Kessaly:folder"})
        fs_create_index(volume.Device(), name, B_STRING_TYPE, 0);
}

// Stores count messages for target directly into the volume, in batches.
void populate(int count, const char* target, const std::string& prefix) {
    // A batch covers up to 256 messages; 10,000 make 39 full ones and a last one of 16. The anchor
    // is declared before the batch because locals are destroyed in reverse order, so the node
    // outlives the batch that points to it. A count of 0 stores nothing.
    for (int first = 0; first < count; first += storeBatch) {
        BNode anchor("/boot");
        BAttributeBatch batch(&anchor);
        for (int index = first; index < std::min(count, first + storeBatch); index++) {
            mMessage822 message;
            for (const std::string& line :
                 messageLines(prefix + std::to_string(index), prefix + " " + std::to_string(index)))
                message.AddLine(line.c_str());
            message.setTarget(target);
            if (!message.StoreMessage()) {
                fprintf(stderr, "storing a message failed\n");
                exit(1);
            }
        }
    }
}

// Reads the VmRSS line of Linux's /proc status. After the six characters of "VmRSS:", stol skips
// the blanks and stops at the unit, so "VmRSS:    5120 kB" gives 5120. The result is -1 when the
// line or the process is not there.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Counts the entries of the process's fd folder, one per open descriptor. With the error code
// passed in, a folder that cannot be opened gives 0 instead of an exception.
long descriptors(pid_t pid) {
    long count = 0;
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
        (void)entry;
        count++;
    }
    return count;
}

// Syncs of the store's log that ended, as the preloaded probe recorded them.
long commitSyncs(const std::string& probeLog, const std::string& database) {
    std::ifstream log(probeLog);
    long count = 0;
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        std::string thread, what, path;
        fields >> thread >> what >> path;
        if (what == "sync" && (path == database || path == database + "-wal"))
            count++;
    }
    return count;
}

// Delivers count messages over one session; the messages acknowledged with 250.
int deliver(uint16 port, int session, int count) {
    LoopbackClient client(port);
    // Takes the greeting off the connection first; otherwise each command would be paired with the
    // reply to the one before.
    client.readLine();
    client.smtpCommand("HELO bench");
    int acknowledged = 0;
    for (int index = 0; index < count; index++) {
        client.smtpCommand("MAIL FROM:<sender@bench.test>");
        client.smtpCommand("RCPT TO:<receiver@local.test>");
        client.smtpCommand("DATA");
        std::string data;
        const std::string id = "s" + std::to_string(session) + "-" + std::to_string(index);
        for (const std::string& line : messageLines(id, "smtp " + id))
            data += line + "\r\n";
        // The data ends with a line break, so the added dot stands alone on its line and ends the
        // message. The replies to MAIL, RCPT and DATA are not looked at: a refusal there shows as
        // a message missing from the count.
        if (client.smtpCommand(data + ".") == "250 OK")
            acknowledged++;
    }
    client.smtpCommand("QUIT");
    return acknowledged;
}

struct Rate {
    double perSecond;
    int acknowledged;
    long syncs;
};

// Runs the sessions in parallel, one thread each, and times them from before the first connection
// until the last QUIT. The rate is over acknowledged messages, so refused ones lower it. The syncs
// are the difference of two totals, which keeps an earlier run in the same log out of the figure.
Rate measureSmtp(uint16 port, int sessionCount, int perSession, const std::string& probeLog,
                 const std::string& database) {
    const long syncsBefore = commitSyncs(probeLog, database);
    std::atomic<int> acknowledged{0};
    const bigtime_t start = system_time();
    std::vector<std::thread> clients;
    for (int session = 0; session < sessionCount; session++)
        clients.emplace_back([&, session] {
            // The offset keeps Message-IDs apart between runs: the single session is number 1000,
            // the twenty are 20000 to 20019.
            acknowledged += deliver(port, session + sessionCount * 1000, perSession);
        });
    for (std::thread& client : clients)
        client.join();
    const bigtime_t elapsed = system_time() - start;
    return {acknowledged / seconds(elapsed), acknowledged.load(),
            commitSyncs(probeLog, database) - syncsBefore};
}

// A connection that gives no line becomes an empty string, which fails the comparisons of the
// caller.
std::string pop3Command(LoopbackClient& client, const std::string& line) {
    client.sendLine(line);
    return client.readLine().value_or("");
}

// Greeted connections that then stay idle, each with its session waiting in a read: what
// each one adds to the server's resident memory and descriptors.
void measureIdleConnections(const char* server, pid_t pid, uint16 port) {
    const long residentBefore = residentKiB(pid);
    const long descriptorsBefore = descriptors(pid);
    std::vector<std::unique_ptr<LoopbackClient>> idle;
    for (int index = 0; index < idleConnections; index++) {
        idle.push_back(std::make_unique<LoopbackClient>(port));
        // Waiting for the greeting shows that the server has taken up the connection, rather than
        // the kernel merely holding it in the listen queue.
        idle.back()->readLine();
    }
    // Half a second for the server to settle before the second reading. The vector keeps the
    // connections open until the function returns, so both readings differ by all 1000: a growth
    // of 40,000 KiB prints as 40.0 per connection.
    snooze(500000);
    const long residentAfter = residentKiB(pid);
    const long descriptorsAfter = descriptors(pid);
    printf("%s, %d idle greeted connections:\n", server, idleConnections);
    printf("  %.1f KiB resident and %.2f descriptors per connection  target <= 64 KiB\n",
           static_cast<double>(residentAfter - residentBefore) / idleConnections,
           static_cast<double>(descriptorsAfter - descriptorsBefore) / idleConnections);
}

} // namespace

int main(int argc, char** argv) {
    // Smaller values, and text that atoi reads as 0, are raised to 20,000, the mailbox plus the
    // SMTP messages.
    const int stored = argc > 1 ? std::max(atoi(argv[1]), 2 * mailboxSize) : 100000;
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    // Raises the soft limit on descriptors to the hard one, since this program alone holds 1000
    // idle connections at once. It precedes the start of the servers because child processes
    // inherit the limit.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    testing_support::ScratchVolume volume("kessaly-server-bench");
    const uint16 smtpPort = testing_support::freePort();
    const uint16 pop3Port = testing_support::freePort();
    const std::string settings = volume.path("home/config/settings");
    std::filesystem::create_directories(settings);
    // The stream is a temporary, so the settings are flushed and closed at the end of the
    // statement, well before the servers start. MaxConnections of 2000 leaves room for the 1000
    // idle connections.
    std::ofstream(settings + "/smtpd_settings")
        << "Port " << smtpPort << "\nListenAddress 127.0.0.1\nLogFile " << volume.path("smtpd.log")
        << "\nDomainName bench.test\nMaxConnections 2000\n"
        << "RelayFilter AllowedRecipient *@local.test\n";
    std::ofstream(settings + "/pop3d_settings")
        << "Port " << pop3Port << "\nListenAddress 127.0.0.1\nLogFile " << volume.path("pop3d.log")
        << "\nMaxConnections 2000\nUser bench Password secret Target bench\n";
    // The file holds a password, so only its owner may read or write it.
    chmod((settings + "/pop3d_settings").c_str(), 0600);

    // The volume as a user's would be: the mailbox among many other messages.
    const int smtpMessages = oneSessionMessages + sessions * messagesPerSession;
    // What remains after the mailbox and the messages still to come by SMTP: with 100,000 stored,
    // 80,000 others.
    const int others = stored - mailboxSize - smtpMessages;
    printf("Populating the volume: %d mailbox messages, %d others...\n", mailboxSize, others);
    fflush(stdout);
    bigtime_t start = system_time();
    // Declared before the first message, in the order BFS asks for: there an index covers only
    // attributes written after it was created.
    declareIndices();
    populate(mailboxSize, "bench", "mailbox");
    populate(std::max(others, 0), "other", "other");
    printf("  %.0f messages/s stored directly\n",
           (mailboxSize + std::max(others, 0)) / seconds(system_time() - start));

    const std::string probeLog = volume.path("probe.log");
    const std::string database = volume.path(".kessaly-attributes.db");
    ServerProcess smtpd(SMTPD_PATH);
    smtpd.setEnvironment("KESSALY_ROOT", volume.root());
    // Only smtpd gets the probe, because commit syncs are counted for it alone. The log path must
    // be the one given to measureSmtp.
    smtpd.setEnvironment("LD_PRELOAD", DURABILITY_PROBE_PATH);
    smtpd.setEnvironment("KESSALY_PROBE_LOG", probeLog);
    ServerProcess pop3d(POP3D_PATH);
    pop3d.setEnvironment("KESSALY_ROOT", volume.root());
    if (!smtpd.start() || !pop3d.start()) {
        fprintf(stderr, "cannot start the servers\n");
        return 1;
    }

    printf("Figures are wall-clock times on a machine shared with other work.\n\n");
    Rate one = measureSmtp(smtpPort, 1, oneSessionMessages, probeLog, database);
    Rate many = measureSmtp(smtpPort, sessions, messagesPerSession, probeLog, database);
    printf("smtpd, durable messages (250 only once on disk):\n");
    printf("  1 session:   %7.0f messages/s  (%d acknowledged, %.2f messages per commit sync)\n",
           one.perSecond, one.acknowledged,
           one.syncs > 0 ? static_cast<double>(one.acknowledged) / one.syncs : 0.0);
    printf("  20 sessions: %7.0f messages/s  (%d acknowledged, %.2f messages per commit sync)  "
           "target >= 2500/s\n",
           many.perSecond, many.acknowledged,
           many.syncs > 0 ? static_cast<double>(many.acknowledged) / many.syncs : 0.0);
    printf("  ratio 20 : 1 %7.2f  target >= 3\n\n", many.perSecond / one.perSecond);

    std::vector<double> loginTimes;
    std::vector<double> statTimes;
    for (int login = 0; login < logins; login++) {
        LoopbackClient client(pop3Port);
        client.readLine();
        // The clock starts after the greeting, so connecting is not counted. The login time runs
        // from USER to the answer to STAT; loggedIn splits off the STAT part, which is therefore
        // contained in both lists.
        const bigtime_t sent = system_time();
        pop3Command(client, "USER bench");
        std::string answer = pop3Command(client, "PASS secret");
        const bigtime_t loggedIn = system_time();
        std::string stat = pop3Command(client, "STAT");
        loginTimes.push_back(seconds(system_time() - sent) * 1000);
        statTimes.push_back(seconds(system_time() - loggedIn) * 1000);
        // The blank after the number matters: "+OK 10000 " accepts exactly 10,000 messages, while
        // without it 100000 would pass too. A mismatch is reported, but its times stay in the
        // figures.
        if (answer != "+OK authorization successful" ||
            stat.rfind("+OK " + std::to_string(mailboxSize) + " ", 0) != 0)
            fprintf(stderr, "unexpected login: %s / %s\n", answer.c_str(), stat.c_str());
        pop3Command(client, "QUIT");
    }
    std::sort(loginTimes.begin(), loginTimes.end());
    std::sort(statTimes.begin(), statTimes.end());
    printf("pop3d, a %d-message mailbox among %d messages:\n", mailboxSize, stored);
    printf("  USER/PASS + STAT: median %.1f ms (fastest %.1f, slowest %.1f) of %d logins  "
           "target < 100 ms\n",
           loginTimes[loginTimes.size() / 2], loginTimes.front(), loginTimes.back(), logins);
    printf("  of which STAT: median %.1f ms\n", statTimes[statTimes.size() / 2]);

    {
        LoopbackClient client(pop3Port);
        client.readLine();
        pop3Command(client, "USER bench");
        pop3Command(client, "PASS secret");
        start = system_time();
        int retrieved = 0;
        // POP3 numbers messages from 1. The requests go one at a time, the next only after the
        // lone dot that ends the previous message, so the rate includes a round trip for each.
        for (int number = 1; number <= mailboxSize; number++) {
            client.sendLine("RETR " + std::to_string(number));
            if (client.readUntil(".").rfind("+OK message follows", 0) == 0)
                retrieved++;
        }
        const bigtime_t elapsed = system_time() - start;
        printf("  RETR of all: %.0f messages/s (%d retrieved)  target >= 4000/s\n\n",
               retrieved / seconds(elapsed), retrieved);
        pop3Command(client, "QUIT");
    }

    // The connections of the first call are closed when it returns, so the two servers are
    // measured one after the other.
    measureIdleConnections("pop3d", pop3d.processID(), pop3Port);
    measureIdleConnections("smtpd", smtpd.processID(), smtpPort);

    const std::optional<int> smtpExit = smtpd.stop();
    const std::optional<int> pop3Exit = pop3d.stop();
    // The exit codes are optionals, and an empty one also differs from 0, so a server without an
    // exit code counts as failed just like one that returned an error.
    if (smtpExit != 0 || pop3Exit != 0) {
        fprintf(stderr, "the servers did not end cleanly:\n%s%s", smtpd.errors().c_str(),
                pop3d.errors().c_str());
        return 1;
    }
    return 0;
}
