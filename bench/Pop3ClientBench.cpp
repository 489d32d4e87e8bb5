// The mail fetching client as a program: pop3 fetches 10,000 messages of 5 KB from a POP3
// responder thread of this benchmark (serving from memory, committing DELE at QUIT) into a
// store that holds 100,000 messages afterwards, every message durable before its DELE. The
// time is split by redoing each part of the work alone in this process: the dialogue, the
// parse, the stores into batches and the barriers. Then, for information, the same fetch from
// pop3d, and nntp fetching 10,000 articles from an NNTP responder thread.
//
// KESSALY_BENCH_MESSAGES sets the messages fetched (default 10,000), KESSALY_BENCH_STORED the
// messages the store holds before (default 90,000).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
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
#include "StoreFixture.h"
#include "TypeConstants.h"
#include "fs_index.h"
#include "mMessage822.h"
#include "npPOP3Client.h"
#include "sSocket.h"
#include "sString.h"

namespace {

using testing_support::ServerProcess;

constexpr int kBodyLines = 80;
constexpr int kPrefillBatch = 500;
constexpr size_t kGroupMessages = 64;
constexpr bigtime_t kGiveUp = 600000000;
constexpr bigtime_t kPoll = 2000;

long setting(const char* name, long fallback) {
    const char* value = getenv(name);
    return value != nullptr ? atol(value) : fallback;
}

// A message of 8 headers, one recipient and 80 body lines: about 5 KB.
std::string messageText(int index) {
    std::string number = std::to_string(index);
    std::string text = "From: Bench Sender <sender@remote.test>\r\n"
                       "To: Bench Receiver <receiver@local.test>\r\n"
                       "Subject: Fetched message " +
                       number + "\r\nDate: Sat, 26 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" +
                       number +
                       "@remote.test>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n"
                       "X-Mailer: bench\r\n\r\n";
    std::string line(58, 'x');
    for (int body = 0; body < kBodyLines; body++)
        text += std::to_string(body % 10) + line + "\r\n";
    return text;
}

// A listening socket on 127.0.0.1 and a thread serving each connection with handle.
class Responder {
public:
    explicit Responder(std::function<void(int)> handle) : handle(std::move(handle)) {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 8);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listenPort = ntohs(address.sin_port);
        worker = std::thread([this] {
            for (;;) {
                int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0)
                    return;
                this->handle(connection);
                close(connection);
            }
        });
    }
    ~Responder() {
        shutdown(listener, SHUT_RDWR);
        close(listener);
        worker.join();
    }
    uint16 port() const { return listenPort; }

private:
    std::function<void(int)> handle;
    int listener;
    uint16 listenPort = 0;
    std::thread worker;
};

// Line reading and buffered writing on a connection.
class Peer {
public:
    explicit Peer(int connection) : connection(connection) {}
    ~Peer() { flush(); }
    bool readLine(std::string* line) {
        for (;;) {
            size_t end = pending.find("\r\n", scanned);
            if (end != std::string::npos) {
                *line = pending.substr(0, end);
                pending.erase(0, end + 2);
                scanned = 0;
                return true;
            }
            scanned = pending.size() > 0 ? pending.size() - 1 : 0;
            flush();
            char chunk[65536];
            ssize_t got = recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            pending.append(chunk, static_cast<size_t>(got));
        }
    }
    void send(const std::string& text) {
        output += text;
        if (output.size() > 256 * 1024)
            flush();
    }
    void flush() {
        if (!output.empty())
            ::send(connection, output.data(), output.size(), MSG_NOSIGNAL);
        output.clear();
    }

private:
    int connection;
    std::string pending;
    size_t scanned = 0;
    std::string output;
};

// A POP3 mailbox in memory: DELE marks, QUIT removes. Times the first STAT and the QUIT that
// leaves the mailbox empty.
class Pop3Responder {
public:
    explicit Pop3Responder(int count) : responder([this](int connection) { serve(connection); }) {
        for (int i = 0; i < count; i++)
            messages.push_back(messageText(i));
    }
    uint16 port() const { return responder.port(); }
    bool emptied() const { return done; }
    bigtime_t firstStat() const { return statAt; }
    bigtime_t lastQuit() const { return quitAt; }

private:
    void serve(int connection) {
        Peer peer(connection);
        std::vector<bool> deleted(messages.size(), false);
        peer.send("+OK ready\r\n");
        std::string line;
        while (peer.readLine(&line)) {
            std::string verb = line.substr(0, 4);
            size_t number = line.size() > 5 ? std::strtoul(line.c_str() + 5, nullptr, 10) : 0;
            bool valid = number >= 1 && number <= messages.size() && !deleted[number - 1];
            if (verb == "STAT") {
                if (statAt == 0)
                    statAt = system_time();
                peer.send("+OK " + std::to_string(messages.size()) + " " +
                          std::to_string(messages.size() * messages[0].size()) + "\r\n");
            } else if (verb == "LIST" && valid) {
                peer.send("+OK " + std::to_string(number) + " " +
                          std::to_string(messages[number - 1].size()) + "\r\n");
            } else if (verb == "RETR" && valid) {
                peer.send("+OK\r\n" + messages[number - 1] + ".\r\n");
            } else if (verb == "DELE" && valid) {
                deleted[number - 1] = true;
                peer.send("+OK\r\n");
            } else if (verb == "QUIT") {
                std::vector<std::string> left;
                for (size_t i = 0; i < messages.size(); i++) {
                    if (!deleted[i])
                        left.push_back(messages[i]);
                }
                messages.swap(left);
                quitAt = system_time();
                done = messages.empty();
                peer.send("+OK bye\r\n");
                return;
            } else if (verb == "USER" || verb == "PASS") {
                peer.send("+OK\r\n");
            } else {
                peer.send("-ERR\r\n");
            }
        }
    }

    std::vector<std::string> messages; // the responder's thread only, after construction
    std::atomic<bigtime_t> statAt{0};
    std::atomic<bigtime_t> quitAt{0};
    std::atomic<bool> done{false};
    Responder responder;
};

// An NNTP group of count articles in memory.
class NntpResponder {
public:
    explicit NntpResponder(int count)
        : count(count), responder([this](int connection) { serve(connection); }) {}
    uint16 port() const { return responder.port(); }

private:
    void serve(int connection) {
        Peer peer(connection);
        peer.send("200 ready\r\n");
        std::string line;
        long current = 1;
        while (peer.readLine(&line)) {
            if (line.rfind("GROUP", 0) == 0) {
                peer.send("211 " + std::to_string(count) + " 1 " + std::to_string(count) +
                          " bench.group\r\n");
            } else if (line.rfind("ARTICLE", 0) == 0) {
                long number = std::strtol(line.c_str() + 8, nullptr, 10);
                if (number < 1 || number > count) {
                    peer.send("423 no such article\r\n");
                    continue;
                }
                current = number;
                peer.send("220 " + std::to_string(number) + " <a>\r\n" +
                          messageText(static_cast<int>(number)) + ".\r\n");
            } else if (line == "NEXT") {
                if (current >= count) {
                    peer.send("421 no next\r\n");
                    continue;
                }
                current++;
                peer.send("223 " + std::to_string(current) + " <a>\r\n");
            } else if (line == "QUIT") {
                return;
            } else {
                peer.send("200 fine\r\n");
            }
        }
    }

    long count;
    Responder responder;
};

void prefill(long count) {
    BVolume volume;
    BVolumeRoster().GetBootVolume(&volume);
    for (const char* name : {"Kessaly:target", "Kessaly:status", "BEOS:TYPE"})
        fs_create_index(volume.Device(), name, B_STRING_TYPE, 0);
    std::vector<std::string> lines;
    for (long first = 0; first < count; first += kPrefillBatch) {
        BNode anchor("/boot");
        BAttributeBatch batch(&anchor);
        for (long index = first; index < std::min(count, first + kPrefillBatch); index++) {
            mMessage822 message;
            std::string text = messageText(static_cast<int>(index));
            size_t at = 0;
            for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
                message.AddLine(text.substr(at, end - at).c_str());
            message.setStatus("Old");
            if (!message.StoreMessage()) {
                fprintf(stderr, "prefilling the store failed\n");
                exit(1);
            }
        }
    }
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path) << content;
    chmod(path.c_str(), 0600);
}

// Runs program on the volume until done() holds (given the program); false when it did not.
bool runUntil(const char* program, const std::string& root,
              const std::function<bool(const ServerProcess&)>& done) {
    ServerProcess process(program);
    process.setEnvironment("KESSALY_ROOT", root);
    process.setEnvironment("KESSALY_HEADLESS", "1");
    if (!process.start())
        return false;
    bigtime_t deadline = system_time() + kGiveUp;
    while (!done(process) && system_time() < deadline)
        snooze(kPoll);
    bool finished = done(process);
    process.stop();
    return finished;
}

// The end of the first exchange, from the program's trace.
bool exchanged(const ServerProcess& process) {
    return process.output().find("Done receiving messages from") != std::string::npos;
}

// The split of the same work, measured alone in this process.
void measureParts(int count) {
    // The dialogue with parsing, nothing stored; then the parse alone.
    Pop3Responder responder(count);
    npPOP3Client::Configuration configuration;
    configuration.serverAddress = sString::duplicateString("127.0.0.1");
    configuration.userName = sString::duplicateString("u");
    configuration.password = sString::duplicateString("p");
    configuration.domainName = sString::duplicateString("local.test");
    configuration.port = responder.port();
    npPOP3Client client(&configuration);
    sSocket socket(sSocket::NoNameLookup);
    uint64 messages = 0;
    uint64 bytes = 0;
    std::vector<std::unique_ptr<mMessage822>> fetched;
    bigtime_t start = system_time();
    client.GetMailboxStatus(&socket, &messages, &bytes);
    for (uint64 n = 1; n <= messages; n++) {
        auto message = std::make_unique<mMessage822>();
        client.ReceiveMessage(&socket, n, message.get());
        fetched.push_back(std::move(message));
    }
    bigtime_t dialogue = system_time() - start;
    socket.dropConnection();

    std::vector<std::string> lines;
    std::string text = messageText(1);
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    start = system_time();
    for (int i = 0; i < count; i++) {
        mMessage822 message;
        for (const std::string& line : lines)
            message.AddLine(line.c_str());
    }
    bigtime_t parse = system_time() - start;

    // The stores into batches of 64, and the barrier that ends each.
    bigtime_t stores = 0;
    bigtime_t barriers = 0;
    int barrierCount = 0;
    BNode anchor("/boot");
    for (size_t first = 0; first < fetched.size(); first += kGroupMessages) {
        bigtime_t begin = system_time();
        BAttributeBatch batch(&anchor);
        for (size_t i = first; i < std::min(fetched.size(), first + kGroupMessages); i++)
            fetched[i]->StoreMessage();
        bigtime_t stored = system_time();
        batch.CommitDurably();
        barriers += system_time() - stored;
        stores += stored - begin;
        barrierCount++;
    }
    auto share = [](bigtime_t part) { return static_cast<double>(part) / 1000.0; };
    printf("  split, each part alone (ms for %d messages):\n", count);
    printf("    protocol         %9.1f\n", share(dialogue - parse));
    printf("    parse            %9.1f\n", share(parse));
    printf("    content and attribute writes into batches %9.1f\n", share(stores));
    printf("    barriers (commit, syncs) %9.1f in %d barriers\n", share(barriers), barrierCount);
}

} // namespace

int main() {
    const int count = static_cast<int>(setting("KESSALY_BENCH_MESSAGES", 10000));
    const long before = setting("KESSALY_BENCH_STORED", 90000);
    printf("pop3 fetching %d messages of about %zu bytes into a store of %ld (wall clock)\n", count,
           messageText(1).size(), before + count);

    // pop3 against the responder thread.
    testing_support::ScratchVolume volume("kessaly-pop3-bench");
    std::filesystem::create_directories(volume.path("home/config/settings"));
    prefill(before);
    {
        Pop3Responder responder(count);
        writeFile(volume.path("home/config/settings/pop3_settings"),
                  "MailBox u Address 127.0.0.1 Password p Recipient r@local.test Source bench "
                  "Port " +
                      std::to_string(responder.port()) + "\n");
        if (!runUntil(POP3_PATH, volume.root(),
                      [&](const ServerProcess&) { return responder.emptied(); })) {
            fprintf(stderr, "pop3 did not empty the mailbox\n");
            return 1;
        }
        size_t stored = testing_support::storedFiles(volume.root()).size();
        double seconds =
            static_cast<double>(responder.lastQuit() - responder.firstStat()) / 1000000.0;
        printf("  pop3 from the responder: %.0f messages/s (%d in %.2f s, first STAT to QUIT; "
               "%zu files in the store; target >= 2,000 messages/s)\n",
               count / seconds, count, seconds, stored);
    }
    measureParts(count);

    // pop3 from pop3d serving another volume, for information.
    {
        testing_support::ScratchFolder served("kessaly-pop3d-bench");
        const uint16 port = testing_support::freePort();
        std::filesystem::create_directories(served.path("home/config/settings"));
        writeFile(served.path("home/config/settings/pop3d_settings"),
                  "Port " + std::to_string(port) +
                      "\nListenAddress 127.0.0.1\nMaxConnections 100\nUser u Password p Target "
                      "benchuser\n");
        setenv("KESSALY_ROOT", served.root().c_str(), 1);
        {
            BVolume boot;
            BVolumeRoster().GetBootVolume(&boot);
            for (const char* name : {"Kessaly:target", "Kessaly:status", "BEOS:TYPE"})
                fs_create_index(boot.Device(), name, B_STRING_TYPE, 0);
            BNode anchor("/boot");
            for (int first = 0; first < count; first += kPrefillBatch) {
                BAttributeBatch batch(&anchor);
                for (int i = first; i < std::min(count, first + kPrefillBatch); i++) {
                    mMessage822 message;
                    std::string text = messageText(i);
                    size_t at = 0;
                    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos;
                         at = end + 2)
                        message.AddLine(text.substr(at, end - at).c_str());
                    message.setTarget("benchuser");
                    message.StoreMessage();
                }
            }
        }
        setenv("KESSALY_ROOT", volume.root().c_str(), 1);
        ServerProcess pop3d(POP3D_PATH);
        pop3d.setEnvironment("KESSALY_ROOT", served.root());
        pop3d.setEnvironment("KESSALY_HEADLESS", "1");
        if (pop3d.start()) {
            snooze(1000000);
            writeFile(volume.path("home/config/settings/pop3_settings"),
                      "MailBox u Address 127.0.0.1 Password p Port " + std::to_string(port) + "\n");
            const size_t already = testing_support::storedFiles(volume.root()).size();
            bigtime_t start = system_time();
            bool finished = runUntil(POP3_PATH, volume.root(), exchanged) &&
                            testing_support::storedFiles(volume.root()).size() >=
                                already + static_cast<size_t>(count);
            double seconds = static_cast<double>(system_time() - start) / 1000000.0;
            printf("  pop3 from pop3d (information): %s%.0f messages/s (%d in %.2f s, program "
                   "start included)\n",
                   finished ? "" : "did not finish, ", count / seconds, count, seconds);
            pop3d.stop();
        }
    }

    // nntp against the responder thread, for information.
    {
        NntpResponder responder(count);
        const std::string settings = volume.path("home/config/settings");
        std::filesystem::remove(settings + "/pop3_settings");
        writeFile(settings + "/nntp_settings", "NewsServer 127.0.0.1 Port " +
                                                   std::to_string(responder.port()) +
                                                   "\nbench.group\n");
        writeFile(settings + "/nntp_127.0.0.1:" + std::to_string(responder.port()) + "_settings",
                  "Group bench.group LastArticle 0\n");
        const size_t already = testing_support::storedFiles(volume.root()).size();
        bigtime_t start = system_time();
        bool finished = runUntil(NNTP_PATH, volume.root(), exchanged) &&
                        testing_support::storedFiles(volume.root()).size() >=
                            already + static_cast<size_t>(count);
        double seconds = static_cast<double>(system_time() - start) / 1000000.0;
        printf("  nntp from a responder (no target): %s%.0f articles/s (%d in %.2f s, program "
               "start included)\n",
               finished ? "" : "did not finish, ", count / seconds, count, seconds);
    }
    return 0;
}
