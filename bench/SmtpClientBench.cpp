// The smtp program sending a store of messages to one server: 10,000 stored 5 KB messages for
// one target, sent by the real program (panel headless, LogLevel SendOK) to a sink thread of
// this program that answers at once and discards the data; messages per second from the sink's
// first MAIL until every message reads "Old". The time is split by the sink into the time it
// waited for the client between transactions (reading the store, status writes, trace) and the
// time inside the transactions (the protocol); reading and grouped status writes of the same
// messages are then measured alone in this process. The same run into smtpd (durable) follows,
// for information.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BAttributeBatch.h"
#include "BList.h"
#include "BNode.h"
#include "LoopbackClient.h"
#include "OS.h"
#include "ScratchFolder.h"
#include "ServerProcess.h"
#include "TestFiles.h"
#include "entry_ref.h"
#include "mMessage822.h"
#include "qQuery.h"

namespace {

using testing_support::ServerProcess;

constexpr int kDefaultMessages = 10000;
constexpr int kBodyLines = 80;
// Group size for the status writes in measureFloors. With 10,000 messages that makes 157 batches:
// 156 full ones covering 9,984 messages, and a last one of 16.
constexpr int kStatusGroup = 64;
constexpr const char* kTarget = "T";
// The target is spelled out here and again in measureFloors' query, while populate stores kTarget,
// so all three must change together. If they differed, countNew would return 0 with mail still
// unsent, and sendAll takes 0 for "everything sent".
constexpr const char* kNewForTarget =
    "((Kessaly:status=New) && (BEOS:TYPE=message/rfc822)) && (Kessaly:target == T)";

// The cast comes before the division, so fractions survive: 2,500,000 microseconds give 2.5.
double seconds(bigtime_t microseconds) {
    return static_cast<double>(microseconds) / 1e6;
}

// 8 headers, one recipient, 80 body lines: about 5 KB.
void populate(int count) {
    BNode root("/boot");
    // Each batch spans up to 500 StoreMessage calls and is committed before the next one opens.
    // For 1,200 messages the ranges are 0-499, 500-999 and 1000-1199, the last one cut short by
    // std::min.
    for (int first = 0; first < count; first += 500) {
        BAttributeBatch batch(&root);
        for (int index = first; index < std::min(count, first + 500); index++) {
            mMessage822 message;
            const std::string number = std::to_string(index);
            // The empty string at the end of the list becomes the blank line that separates
            // headers from body. Without it the text lines added next would follow the headers
            // directly.
            for (const std::string& line :
                 {std::string("From: Bench Sender <sender@bench.example>"),
                  std::string("To: Reader <to@local.test>"), "Subject: bench message " + number,
                  "Message-ID: <" + number + "@bench.example>",
                  std::string("Date: Sun, 27 Dec 2026 04:00:00 +0000"),
                  std::string("MIME-Version: 1.0"),
                  std::string("Content-Type: text/plain; charset=us-ascii"),
                  std::string("X-Bench: smtp client"), std::string("")})
                message.AddLine(line.c_str());
            for (int line = 0; line < kBodyLines; line++)
                message.AddLine(("line " + std::to_string(line) + " of message " + number +
                                 " with text to fill it to about sixty characters.")
                                    .c_str());
            // The recipient is given separately from the To header line. It must stay within
            // *@local.test, the pattern that main writes into smtpd's RelayFilter setting for the
            // second run.
            message.AddRecipient("to@local.test");
            message.setTarget(kTarget);
            message.StoreMessage();
        }
        batch.Commit();
    }
}

// The unique_ptr frees only the list. Its items are untyped pointers, so each entry_ref has to be
// deleted by hand, or every poll of sendAll would leak one per unsent message.
int countNew() {
    std::unique_ptr<BList> entries(qQuery::GetEntries(kNewForTarget));
    const int count = entries->CountItems();
    for (int index = 0; index < count; index++)
        delete static_cast<entry_ref*>(entries->ItemAt(index));
    return count;
}

// An SMTP server that answers every command at once and discards the data.
class Sink {
public:
    // The address is zeroed, so bind gets port 0 and the kernel picks a free one, which
    // getsockname then reads back for writeSettings. Listening starts before the constructor
    // returns, so a client can connect as soon as it knows the port. The thread comes last because
    // serve uses the listener.
    Sink() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener, 4);
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    // The flag is set first so that serve's loop does not go round again. Shutting down the
    // listener wakes a blocked accept4, and shutting down the connection makes a blocked recv
    // return, which ends nextLine and session. The join must come before the members go away: the
    // thread uses them, and destroying a std::thread that is still joinable terminates the
    // program.
    ~Sink() {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        if (connection >= 0)
            shutdown(connection, SHUT_RDWR);
        thread.join();
    }

    uint16 port = 0;
    std::atomic<int> accepted{0};
    // Zero means that no MAIL has arrived yet. sendAll polls this value from the main thread while
    // the sink's thread sets it.
    std::atomic<bigtime_t> firstMail{0};
    std::atomic<bigtime_t> lastReply{0};
    // The sink's own split: from a final 250 to the next MAIL (the client's own work), and from
    // MAIL to the final 250 (the protocol).
    bigtime_t betweenTransactions = 0;
    bigtime_t inTransactions = 0;

private:
    // Clients are served one at a time; a second connection waits in the listen queue until the
    // first session ends. Afterwards the descriptor goes back to -1, which tells the destructor
    // that there is nothing to shut down.
    void serve() {
        while (!stopping) {
            connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            // Without TCP_NODELAY the kernel may hold back a short reply while earlier data is
            // unacknowledged, and that delay would show up as protocol time.
            int one = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            session();
            close(connection);
            connection = -1;
        }
    }
    // Text and line end go out in a single send. MSG_NOSIGNAL turns a vanished client into an
    // error return instead of a SIGPIPE, which would by default kill the whole benchmark.
    void reply(const char* text) {
        std::string line = std::string(text) + "\r\n";
        send(connection, line.data(), line.size(), MSG_NOSIGNAL);
    }
    // The next line without its end; false when the client went.
    bool nextLine(std::string* line) {
        for (;;) {
            // Lines are consumed by moving start, and the buffer is compacted only when no
            // complete line is left. With "RCPT a\r\nDA" pending, the first call yields "RCPT a"
            // and sets start to 8; the next finds no line end, drops those 8 bytes, keeps "DA" and
            // receives more behind it. A line end split between two receives is found too, because
            // the search begins again at start.
            size_t end = pending.find("\r\n", start);
            if (end != std::string::npos) {
                line->assign(pending, start, end - start);
                start = end + 2;
                return true;
            }
            pending.erase(0, start);
            start = 0;
            char chunk[65536];
            ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
            if (got <= 0)
                return false;
            pending.append(chunk, static_cast<size_t>(got));
        }
    }
    // Bytes left over from an earlier connection are dropped first, or they would be read as
    // commands of the new one. firstMail, lastReply and the two sums are kept, so the gap between
    // two connections counts as time between transactions.
    void session() {
        pending.clear();
        start = 0;
        reply("220 sink ready");
        std::string line;
        bigtime_t mailAt = 0;
        while (nextLine(&line)) {
            // Only the first four characters are compared because the sender's address follows on
            // the same line; DATA stands alone and must match whole.
            if (line.compare(0, 4, "MAIL") == 0) {
                mailAt = system_time();
                // The very first MAIL has no reply before it, so it starts the clock instead of
                // adding a gap.
                if (firstMail == 0)
                    firstMail = mailAt;
                else
                    betweenTransactions += mailAt - lastReply;
                reply("250 ok");
            } else if (line == "DATA") {
                reply("354 go on");
                // The body is read line by line and overwritten each time, up to the line holding
                // a single dot. SMTP senders double a leading dot in the text, so a body line
                // cannot be mistaken for the end.
                while (nextLine(&line) && line != ".") {
                }
                // One clock reading closes the transaction and opens the next gap, so nothing is
                // lost between the two sums. With MAIL at 100, the end at 400, the next MAIL at
                // 450 and its end at 900, inTransactions is 300 + 450 = 750 and
                // betweenTransactions is 50, together the 800 from first MAIL to last reply.
                const bigtime_t now = system_time();
                inTransactions += now - mailAt;
                lastReply = now;
                accepted++;
                reply("250 queued");
            } else {
                // Greeting, RCPT and even QUIT get the same answer; the session ends when the
                // client closes the connection.
                reply("250 ok");
            }
        }
    }

    int listener = -1;
    int connection = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::string pending;
    size_t start = 0;
};

// Must run before sendAll starts the program. The stream is a temporary, so the file is flushed
// and closed by the end of the statement.
void writeSettings(const testing_support::ScratchVolume& volume, uint16 port) {
    const std::string settings = volume.path("home/config/settings");
    std::filesystem::create_directories(settings);
    std::ofstream(settings + "/smtp_settings") << "Target " << kTarget << " Address 127.0.0.1 Port "
                                               << port << " DomainName bench.example\nLogFile "
                                               << volume.path("smtp.log") << "\nLogLevel SendOK\n";
}

struct Run {
    bool done = false;
    double perSecond = 0;
    bigtime_t total = 0;
};

// Starts smtp on the volume and waits until none of its messages is "New" any more; from
// since() (the first MAIL) to then.
Run sendAll(const testing_support::ScratchVolume& volume, int messages,
            const std::function<bigtime_t()>& since) {
    Run run;
    ServerProcess smtp(SMTP_PATH);
    smtp.setEnvironment("KESSALY_ROOT", volume.root());
    smtp.setEnvironment("KESSALY_HEADLESS", "1");
    if (!smtp.start()) {
        fprintf(stderr, "cannot start smtp\n");
        return run;
    }
    // Ten minutes, in microseconds.
    const bigtime_t deadline = system_time() + 600000000;
    bigtime_t end = 0;
    while (system_time() < deadline) {
        // The start is tested first, so no query runs until the clock has begun. The end is
        // noticed by polling, so it can be late by the 20 ms pause plus the time of one query.
        if (since() != 0 && countNew() == 0) {
            end = system_time();
            break;
        }
        snooze(20000);
    }
    smtp.stop();
    if (end == 0) {
        fprintf(stderr, "smtp did not send everything in time\n");
        return run;
    }
    run.done = true;
    // Four seconds for 10,000 messages, for example, are 4,000,000 microseconds and give 2,500
    // messages per second.
    run.total = end - since();
    run.perSecond = messages / seconds(run.total);
    return run;
}

// The store work of the run alone: every message read, and its status written in groups.
void measureFloors(int messages) {
    // Finds its messages by the "Old" status that the finished run left on them, so it has to
    // follow a successful sendAll. It sets them back to "New", which would spoil a later count on
    // the same volume; main's second run uses a fresh one.
    std::unique_ptr<BList> entries(qQuery::GetEntries(
        "((Kessaly:status=Old) && (BEOS:TYPE=message/rfc822)) && (Kessaly:target == T)"));
    const int count = entries->CountItems();
    // Keeping every message in memory lets the second loop time the writes without any reading.
    std::vector<std::unique_ptr<mMessage822>> read;
    bigtime_t start = system_time();
    for (int index = 0; index < count; index++) {
        auto message = std::make_unique<mMessage822>();
        message->ReadMessage(static_cast<entry_ref*>(entries->ItemAt(index)));
        read.push_back(std::move(message));
    }
    const bigtime_t reading = system_time() - start;
    BNode root("/boot");
    start = system_time();
    for (int first = 0; first < count; first += kStatusGroup) {
        BAttributeBatch batch(&root);
        for (int index = first; index < std::min(count, first + kStatusGroup); index++) {
            read[index]->setStatus("New");
            read[index]->StoreMessage();
        }
        batch.Commit();
    }
    const bigtime_t writing = system_time() - start;
    for (int index = 0; index < count; index++)
        delete static_cast<entry_ref*>(entries->ItemAt(index));
    printf("  the same store work alone, in this process (%d messages):\n", count);
    printf("    reading every message:          %6.2f s  (%.0f messages/s)\n", seconds(reading),
           count / seconds(reading));
    printf("    status writes in groups of %d:  %6.2f s  (%.0f messages/s)\n", kStatusGroup,
           seconds(writing), count / seconds(writing));
    (void)messages;
}

} // namespace

int main(int argc, char** argv) {
    // atoi returns 0 for text that is not a number, and std::max raises that and negative values
    // to 1.
    const int messages = argc > 1 ? std::max(atoi(argv[1]), 1) : kDefaultMessages;
    printf("Figures are wall-clock times on a machine shared with other work.\n\n");
    {
        testing_support::ScratchVolume volume("kessaly-smtp-bench");
        printf("Storing %d messages of about 5 KB for target %s...\n", messages, kTarget);
        fflush(stdout);
        bigtime_t start = system_time();
        populate(messages);
        printf("  %.0f messages/s stored\n", messages / seconds(system_time() - start));
        // Created after the messages are stored, and declared after the volume, so its thread is
        // joined before the volume is destroyed.
        Sink sink;
        writeSettings(volume, sink.port);
        Run run = sendAll(volume, messages, [&] { return sink.firstMail.load(); });
        if (!run.done)
            return 1;
        printf("\nsmtp into a sink that answers at once (target >= 2000 messages/s):\n");
        printf("  %7.0f messages/s  (%d taken by the sink, %.2f s from the first MAIL until every "
               "message read \"Old\")\n",
               run.perSecond, sink.accepted.load(), seconds(run.total));
        printf("  inside transactions (MAIL to final reply, the protocol): %6.2f s\n",
               seconds(sink.inTransactions));
        printf("  between transactions (store reading, status writes, trace): %6.2f s\n",
               seconds(sink.betweenTransactions));
        // The remainder that makes the three parts add up to the total: with 5.0 s in all and the
        // last reply 4.6 s after the first MAIL, 0.4 s is left.
        printf("  after the last reply until every status was seen:       %6.2f s\n",
               seconds(run.total - (sink.lastReply - sink.firstMail)));
        measureFloors(messages);
    }
    {
        testing_support::ScratchVolume volume("kessaly-smtp-bench-smtpd");
        testing_support::ScratchFolder serverRoot("kessaly-smtp-bench-server");
        const std::string serverSettings = serverRoot.path("home/config/settings");
        std::filesystem::create_directories(serverSettings);
        const uint16 port = testing_support::freePort();
        std::ofstream(serverSettings + "/smtpd_settings")
            << "Port " << port << "\nListenAddress 127.0.0.1\nLogFile "
            << serverRoot.path("smtpd.log")
            << "\nDomainName bench.test\nRelayFilter AllowedRecipient *@local.test\n";
        ServerProcess smtpd(SMTPD_PATH);
        smtpd.setEnvironment("KESSALY_ROOT", serverRoot.root());
        smtpd.setEnvironment("KESSALY_HEADLESS", "1");
        if (!smtpd.start())
            return 1;
        snooze(500000);
        populate(messages);
        writeSettings(volume, port);
        // The first MAIL cannot be seen here: from the program's start instead.
        const bigtime_t start = system_time();
        // A start that is never zero passes sendAll's first test at once, so the count of "New"
        // messages alone decides the end.
        Run run = sendAll(volume, messages, [&] { return start; });
        smtpd.stop();
        if (!run.done)
            return 1;
        printf("\nsmtp into smtpd, durable (for information): %7.0f messages/s  (%.2f s from "
               "the program's start)\n",
               run.perSecond, seconds(run.total));
        // With an error_code, a folder that cannot be opened gives an empty iteration and a count
        // of 0 instead of an exception.
        std::error_code ignored;
        size_t stored = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 serverRoot.path("home/messages"), ignored))
            stored += entry.is_regular_file();
        printf("  %zu messages stored by smtpd\n", stored);
    }
    return 0;
}
