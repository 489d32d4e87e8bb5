// Tests of sSocket over real loopback connections: a listening sSocket and a peer made of plain
// POSIX sockets that sends chosen bytes in chosen chunks.
#include "sSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ReturnedText.h"
#include "TestFiles.h"
#include "sSocketSupport.h"

namespace {

constexpr uint32 loopback = 0x7f000001;

using Clock = std::chrono::steady_clock;

using testing_support::take;

// A plain POSIX client socket connected to the loopback port.
class Peer {
public:
    explicit Peer(uint16 port) {
        descriptor = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        // Without this option the system may hold small chunks back and join them, which would
        // undo the cuts the tests choose.
        setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        sockaddr_in address;
        memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(loopback);
        // The result is kept for the test to check, since a constructor cannot return it.
        connected =
            connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~Peer() { closeNow(); }
    // Two copies would close the same descriptor number twice.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // One call may take just part of the bytes, so the loop goes on from done.
            // MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that
            // ends the test program.
            ssize_t sent =
                ::send(descriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            // A failed send ends quietly. Tests that need the bytes notice on the receiving side.
            if (sent <= 0)
                return;
            done += static_cast<size_t>(sent);
        }
    }
    // Everything until the other side closes, or until length bytes when length is not 0.
    std::string receive(size_t length = 0) {
        std::string bytes;
        char chunk[4096];
        while (length == 0 || bytes.size() < length) {
            // Never asks for more than is still wanted, so bytes beyond length stay in the socket
            // for a later call.
            size_t wanted =
                length == 0 ? sizeof(chunk) : std::min(sizeof(chunk), length - bytes.size());
            ssize_t got = recv(descriptor, chunk, wanted, 0);
            // Zero means that the other side closed, and a negative value is an error. Both return
            // what has arrived so far.
            if (got <= 0)
                break;
            bytes.append(chunk, static_cast<size_t>(got));
        }
        return bytes;
    }
    uint16 localPort() const {
        sockaddr_in own;
        socklen_t length = sizeof(own);
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &length);
        return ntohs(own.sin_port);
    }
    // May be called more than once: the descriptor becomes -1, so the destructor does not close a
    // number that something else has since been given.
    void closeNow() {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    }

    int descriptor;
    bool connected;
};

// A listening sSocket on a port the system picked, a peer connected to it, and the accepted
// sSocket for that peer.
struct Connection {
    explicit Connection(uint32 options = 0) : listener(options) {
        EXPECT_TRUE(listener.connectPassive(loopback, 0));
        // The port is known after connectPassive has run, so the peer comes second.
        peer = std::make_unique<Peer>(listener.getLocalPortNumber());
        EXPECT_TRUE(peer->connected);
        // The system completes the peer's connection in the listen queue, so connecting and
        // accepting can follow each other in one thread.
        accepted.reset(listener.acceptConnection());
        EXPECT_NE(accepted, nullptr);
    }

    sSocket listener;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<sSocket> accepted;
};

// A port nothing listens on: bound once by the system's choice, then released.
uint16 unusedPort() {
    // This socket is bound but does not listen, so a connect to its port is refused, both before
    // and after the close.
    int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(loopback);
    bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    // The address was bound with port 0, so the chosen number has to be asked for.
    getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length);
    close(descriptor);
    return ntohs(address.sin_port);
}

// Raises the descriptor limit and holds count dummy descriptors open, so that the next ones
// are numbered above them.
class DescriptorFiller {
public:
    explicit DescriptorFiller(int count) {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit raised = saved;
        // The extra 200 leaves numbers for the descriptors that the test itself opens: 1100
        // fillers ask for a limit of 1300.
        rlim_t wanted = static_cast<rlim_t>(count) + 200;
        if (raised.rlim_cur < wanted) {
            raised.rlim_cur = std::min(wanted, raised.rlim_max);
            setrlimit(RLIMIT_NOFILE, &raised);
        }
        for (int index = 0; index < count; index++) {
            int descriptor = open("/dev/null", O_RDONLY);
            // The hard limit may be lower than wanted. Filling then stops early and filled reports
            // it.
            if (descriptor < 0)
                break;
            held.push_back(descriptor);
        }
    }
    ~DescriptorFiller() {
        // The fillers go first, and then the limit returns to its old value for the tests that
        // follow.
        for (int descriptor : held)
            close(descriptor);
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    bool filled(int count) const { return static_cast<int>(held.size()) == count; }

private:
    rlimit saved;
    std::vector<int> held;
};

// The bytes as the peer sends them, one chunk at a time, and the lines that must come out.
struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const SplitCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class ReadLineSplitTest : public ::testing::TestWithParam<SplitCase> {};

// The peer sends each chunk after a pause, so the reader usually gets it in a receive of its
// own; the lines must come out the same however the bytes are cut.
TEST_P(ReadLineSplitTest, SplitsLinesAtEveryKindOfLineEnd) {
    const SplitCase& testCase = GetParam();
    Connection connection;
    // Ten seconds is far more than the pauses in the sender need, yet it keeps a broken reader
    // from hanging the run for long.
    connection.accepted->setTimeOut(10);
    std::thread sender([&] {
        for (const std::string& chunk : testCase.chunks) {
            connection.peer->send(chunk);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The close is what ends the reading loop below, where readLine returns null.
        connection.peer->closeNow();
    });
    std::vector<std::string> lines;
    std::vector<int> errors;
    while (char* line = connection.accepted->readLine()) {
        // Read right after its line, because the next readLine sets the error again.
        errors.push_back(connection.accepted->getError());
        lines.push_back(*take(line));
    }
    sender.join();
    EXPECT_EQ(lines, testCase.lines);
    // A line that has its end reports 0. Error 5 belongs to the last call, which found the
    // connection closed.
    EXPECT_EQ(errors, std::vector<int>(testCase.lines.size(), 0));
    EXPECT_EQ(connection.accepted->getError(), 5);
}

// CR LF and LF CR both count as one end, and a byte that completes a pair is used up. In
// "a\r\n\nb\n" the first two bytes after a are a pair, so the next LF ends an empty line. In
// "a\r\rb\r" two equal bytes are no pair and make two ends. The split cases repeat this with the
// cut inside or right after a pair.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, ReadLineSplitTest,
    ::testing::Values(
        SplitCase{"CRLF", {"a\r\nb\r\n"}, {"a", "b"}}, SplitCase{"LF", {"a\nb\n"}, {"a", "b"}},
        SplitCase{"CR", {"a\rb\r"}, {"a", "b"}}, SplitCase{"LFCR", {"a\n\rb\n"}, {"a", "b"}},
        SplitCase{"TwoLFsMakeAnEmptyLine", {"a\n\nb\n"}, {"a", "", "b"}},
        SplitCase{"TwoCRsMakeAnEmptyLine", {"a\r\rb\r"}, {"a", "", "b"}},
        SplitCase{"EmptyLine", {"\r\n"}, {""}},
        SplitCase{"CRLFTwice", {"a\r\n\r\nb\r\n"}, {"a", "", "b"}},
        SplitCase{"CRLFThenLF", {"a\r\n\nb\n"}, {"a", "", "b"}},
        SplitCase{"CRThenCRLF", {"a\r\r\nb\n"}, {"a", "", "b"}},
        SplitCase{"CRLFThenCR", {"a\r\n\rb\r\n"}, {"a", "", "b"}},
        SplitCase{"PairSplitAfterCR", {"a\r", "\nb\n"}, {"a", "b"}},
        SplitCase{"PairSplitAfterLF", {"a\n", "\rb\n"}, {"a", "b"}},
        SplitCase{"LoneCRBeforeNextLine", {"a\r", "b\r\n"}, {"a", "b"}},
        SplitCase{"LoneLFThenLF", {"a\n", "\nb\n"}, {"a", "", "b"}},
        SplitCase{"CompletePairThenLF", {"a\r\n", "\nb\n"}, {"a", "", "b"}},
        SplitCase{"CompletePairThenCR", {"a\n\r", "\rb\r"}, {"a", "", "b"}},
        SplitCase{"EmptyLineSplitAfterCR", {"x\r\n", "\r", "\n", "y\r\n"}, {"x", "", "y"}},
        SplitCase{"LineSplitInsideText", {"ab", "c", "d\r\n"}, {"abcd"}},
        SplitCase{"ByteByByte", {"a", "\r", "\n", "b", "\n", "\r", "c", "\r"}, {"a", "b", "c"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(sSocketReadLineTest, PairSplitAcrossReceivesDropsThePartnerOnly) {
    Connection connection;
    connection.accepted->setTimeOut(10);
    // Nothing follows the CR yet. The reader must hand out the line at once, not wait to see
    // whether an LF comes.
    connection.peer->send("a\r");
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "a");
    // The LF that opens this chunk completes the earlier CR and must vanish without making an
    // empty line.
    connection.peer->send("\nb\n");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "b");
    // b ended with a lone LF; an LF that follows is a new line end, not its partner.
    connection.peer->send("\nc\n");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "c");
    // A complete pair leaves nothing pending: an LF that follows ends a line of its own.
    connection.peer->send("d\r\n");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "d");
    connection.peer->send("\ne\r\n");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "e");
}

TEST(sSocketReadLineTest, PeerCloseReturnsBufferedTextWithError5ThenNull) {
    Connection connection;
    connection.peer->send("abc");
    connection.peer->closeNow();
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    // Text without a line end is not lost when the peer closes; the error tells the caller that it
    // was cut off.
    EXPECT_EQ(take(line), "abc");
    EXPECT_EQ(connection.accepted->getError(), 5);
    EXPECT_EQ(connection.accepted->readLine(), nullptr);
    EXPECT_EQ(connection.accepted->getError(), 5);
    // A close by the peer leaves the object connected until dropConnection is called.
    EXPECT_TRUE(connection.accepted->isConnected());
    connection.accepted->dropConnection();
    // Dropping a live connection resets the error to 0. Using the socket afterwards gives 2, not
    // connected.
    EXPECT_EQ(connection.accepted->getError(), 0);
    EXPECT_FALSE(connection.accepted->isConnected());
    EXPECT_EQ(connection.accepted->readLine(), nullptr);
    EXPECT_EQ(connection.accepted->getError(), 2);
}

TEST(sSocketReadLineTest, TimeOutGivesError1AndPartialTextThenCompleteLineClearsIt) {
    Connection connection;
    connection.accepted->setTimeOut(1);
    EXPECT_EQ(connection.accepted->getTimeOut(), 1u);
    // When the time runs out with nothing received, the result is null, and error 1 tells it from
    // a closed peer.
    EXPECT_EQ(connection.accepted->readLine(), nullptr);
    EXPECT_EQ(connection.accepted->getError(), 1);

    connection.peer->send("abc");
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    // Partial text is handed out on a time-out too, so callers must look at the error before they
    // treat it as a whole line.
    EXPECT_EQ(take(line), "abc");
    EXPECT_EQ(connection.accepted->getError(), 1);

    connection.peer->send("def\r\n");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    // The result is "def" and not "abcdef", because the text returned with the time-out has left
    // the buffer.
    EXPECT_EQ(take(line), "def");
    EXPECT_EQ(connection.accepted->getError(), 0);
    EXPECT_TRUE(connection.accepted->isConnected());
}

TEST(sSocketReadLineTest, LongLinesComeBackWholeAsTheBufferGrows) {
    Connection connection;
    // The first lengths lie around the buffer's first size of 1024, where the line and its end
    // just fit or just do not. The last one is the longest line allowed.
    const std::vector<size_t> lengths = {
        1022, 1023, 1024, 1025, 3000, 100000, sSocket::maxLineLength};
    // Long lines can fill the socket buffers, so sending from the reading thread could block for
    // ever.
    std::thread sender([&] {
        for (size_t length : lengths) {
            std::string text(length, 'x');
            // Different first and last letters show a line that was shifted, cut or joined wrongly
            // when the buffer grew.
            text[0] = 'A';
            text[length - 1] = 'Z';
            connection.peer->send(text + "\r\n");
        }
    });
    for (size_t length : lengths) {
        char* line = connection.accepted->readLine();
        ASSERT_NE(line, nullptr) << length;
        std::string text = *take(line);
        EXPECT_EQ(text.size(), length);
        EXPECT_EQ(text.front(), 'A');
        EXPECT_EQ(text.back(), 'Z');
        // The first character after the A that is not an x must be the closing Z, so the middle is
        // intact.
        EXPECT_EQ(text.find_first_not_of('x', 1), length - 1);
        EXPECT_EQ(connection.accepted->getError(), 0);
    }
    sender.join();
}

// A peer that never ends its line must not make the reader hold its bytes without limit: the
// reader gives up at the cap, drops the connection, and the endless sender sees it fail.
TEST(sSocketReadLineTest, LineOverTheCapFailsWithError5AndDropsTheConnection) {
    Connection connection;
    std::atomic<uint64> sent{0};
    // The loop has no end of its own. It stops when the reader drops the connection and send
    // fails, and the join below depends on that.
    std::thread sender([&] {
        std::string chunk(65536, 'x');
        for (;;) {
            ssize_t result =
                send(connection.peer->descriptor, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (result <= 0)
                break;
            sent += static_cast<uint64>(result);
        }
    });
    EXPECT_EQ(connection.accepted->readLine(), nullptr);
    EXPECT_EQ(connection.accepted->getError(), 5);
    EXPECT_FALSE(connection.accepted->isConnected());
    sender.join();
    // The peer must have sent more than the cap, or the reader gave up too early.
    EXPECT_GT(sent.load(), sSocket::maxLineLength);
}

// A line one byte over the cap fails even when its line end is read together with its last
// bytes.
TEST(sSocketReadLineTest, EndedLineOverTheCapFailsWithError5) {
    Connection connection;
    std::thread sender(
        [&] { connection.peer->send(std::string(sSocket::maxLineLength + 1, 'x') + "\r\n"); });
    EXPECT_EQ(connection.accepted->readLine(), nullptr);
    EXPECT_EQ(connection.accepted->getError(), 5);
    EXPECT_FALSE(connection.accepted->isConnected());
    sender.join();
}

TEST(sSocketReadLineTest, UnconnectedSocketGivesNullWithError2) {
    sSocket socket(0);
    EXPECT_EQ(socket.readLine(), nullptr);
    EXPECT_EQ(socket.getError(), 2);
}

TEST(sSocketDropTest, DropFromAnotherThreadWakesBlockedReaderWithError2) {
    Connection connection;
    // Much longer than the test should take, so a reader that comes back early was woken by the
    // drop and not by its time-out.
    connection.accepted->setTimeOut(120);
    std::atomic<bool> returned{false};
    // A start value other than null shows that the null came from readLine.
    char* line = reinterpret_cast<char*>(1);
    int error = -1;
    Clock::time_point start = Clock::now();
    std::thread reader([&] {
        line = connection.accepted->readLine();
        error = connection.accepted->getError();
        returned = true;
    });
    // Gives the reader time to enter its wait. The check below confirms that it has not returned
    // yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned.load());
    connection.accepted->dropConnection();
    // The results are plain variables, so they may be read once the join is done.
    reader.join();
    // Far below the 120 s time-out: the drop woke the reader.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(error, 2);
    EXPECT_FALSE(connection.accepted->isConnected());
    EXPECT_EQ(connection.accepted->getSocket(), -1);
}

// The dropped descriptor stays reserved while the reader is inside it, so a descriptor
// opened right after the drop never gets its number under the old reader.
TEST(sSocketDropTest, ReaderNeverReadsADescriptorReusedAfterDrop) {
    // Whether a number is reused under the reader depends on timing, so the race is run twenty
    // times.
    for (int round = 0; round < 20; round++) {
        Connection connection;
        char* line = nullptr;
        std::thread reader([&] { line = connection.accepted->readLine(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        connection.accepted->dropConnection();
        int pair[2];
        // The system hands out the lowest free number, so this pair would get the dropped one if
        // it were already free.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // The bytes wait on the first half of the pair. A reader on a reused number would return
        // them as the line "intruder".
        ASSERT_EQ(write(pair[1], "intruder\n", 9), 9);
        reader.join();
        EXPECT_EQ(line, nullptr);
        delete[] line;
        close(pair[0]);
        close(pair[1]);
    }
}

TEST(sSocketDropTest, DropFromAnotherThreadWakesBlockedAccept) {
    sSocket listener(0);
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    // Not null at the start, so the null below must have come from acceptConnection.
    sSocket* accepted = reinterpret_cast<sSocket*>(1);
    int error = -1;
    std::thread acceptor([&] {
        accepted = listener.acceptConnection();
        error = listener.getError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    listener.dropConnection();
    acceptor.join();
    EXPECT_EQ(accepted, nullptr);
    EXPECT_EQ(error, 2);
}

TEST(sSocketDropTest, DropFromAnotherThreadWakesBlockedWriter) {
    Connection connection;
    bool written = true;
    int error = -1;
    // The peer reads nothing, so the writer blocks once the socket buffers are full.
    std::thread writer([&] {
        std::string text(1 << 20, 'x');
        // Writes go on until one fails. The last of them is the blocked call that the drop has to
        // wake.
        while ((written = connection.accepted->writeLine(text.c_str()))) {
        }
        error = connection.accepted->getError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    connection.accepted->dropConnection();
    writer.join();
    EXPECT_FALSE(written);
    EXPECT_EQ(error, 2);
}

TEST(sSocketDropTest, DropOnUnconnectedSocketOnlySetsError2) {
    sSocket socket(0);
    // With no connection there is nothing to close, and the error is the only effect.
    socket.dropConnection();
    EXPECT_EQ(socket.getError(), 2);
    EXPECT_FALSE(socket.isConnected());
}

TEST(sSocketDropTest, DroppedSocketConnectsAgain) {
    Connection connection;
    sSocket client(0);
    ASSERT_TRUE(client.connectActive(loopback, connection.listener.getLocalPortNumber()));
    client.dropConnection();
    ASSERT_TRUE(client.connectActive(loopback, connection.listener.getLocalPortNumber()));
    // The dropped first client is still in the listen queue, so the first accept takes it and the
    // second takes the live connection.
    std::unique_ptr<sSocket> server(connection.listener.acceptConnection());
    std::unique_ptr<sSocket> second(connection.listener.acceptConnection());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(client.writeLine("again"));
    char* line = second->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "again");
}

TEST(sSocketWriteTest, WriteLineSendsTextFollowedByCRLF) {
    Connection connection;
    EXPECT_TRUE(connection.accepted->writeLine("hello"));
    EXPECT_EQ(connection.accepted->getError(), 0);
    EXPECT_TRUE(connection.accepted->writeLine(""));
    // Nine bytes are five letters, their CR LF and the CR LF of the empty line. Giving the length
    // lets receive return without a close.
    EXPECT_EQ(connection.peer->receive(9), "hello\r\n\r\n");
}

TEST(sSocketWriteTest, WriteLineSendsEveryByteOfALongLine) {
    Connection connection;
    // Four megabytes are meant to exceed what one send takes, so that writeLine must go on after a
    // partial one.
    std::string text(4 << 20, 'y');
    std::string received;
    // The peer has to read at the same time, or the writer would stall once the socket buffers are
    // full.
    std::thread receiver([&] { received = connection.peer->receive(text.size() + 2); });
    EXPECT_TRUE(connection.accepted->writeLine(text.c_str()));
    receiver.join();
    EXPECT_EQ(received.size(), text.size() + 2);
    EXPECT_EQ(received, text + "\r\n");
}

TEST(sSocketWriteTest, WritingToClosedPeerFailsWithError5WithoutSignal) {
    struct sigaction saved;
    struct sigaction standard;
    memset(&standard, 0, sizeof(standard));
    // The default action for SIGPIPE ends the process, so merely reaching the checks shows that
    // the writes raise no signal.
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, &saved);
    {
        Connection connection;
        connection.peer->closeNow();
        bool written = true;
        // The first write after a close can still succeed, because the system learns from the
        // answer that nobody reads. The writes repeat until that has arrived.
        for (int attempt = 0; attempt < 1000 && written; attempt++) {
            written = connection.accepted->writeLine("anyone there?");
            if (written)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(connection.accepted->getError(), 5);
        // The raw send must report the broken connection in the same way as writeLine.
        EXPECT_EQ(connection.accepted->sendData("x", 1, 0), -1);
        EXPECT_EQ(connection.accepted->getError(), 5);
    }
    // The old action comes back after the connection has been destroyed, so no write is left that
    // could raise the signal.
    sigaction(SIGPIPE, &saved, nullptr);
}

TEST(sSocketWriteTest, UnconnectedSocketRefusesEveryTransferWithError2) {
    sSocket socket(0);
    // The error is checked after each call, since all three have to set it themselves.
    EXPECT_FALSE(socket.writeLine("text"));
    EXPECT_EQ(socket.getError(), 2);
    EXPECT_EQ(socket.sendData("x", 1, 0), -1);
    EXPECT_EQ(socket.getError(), 2);
    char bytes[4];
    EXPECT_EQ(socket.receiveData(bytes, 4, 0), -1);
    EXPECT_EQ(socket.getError(), 2);
}

TEST(sSocketWriteTest, SendDataSendsAllBytesAndReturnsTheirCount) {
    Connection connection;
    // A zero byte in the middle shows that the length counts and not the end of a C text.
    const char bytes[] = {'a', '\0', 'b'};
    EXPECT_EQ(connection.accepted->sendData(bytes, 3, 0), 3);
    EXPECT_EQ(connection.accepted->getError(), 0);
    EXPECT_EQ(connection.peer->receive(3), std::string(bytes, 3));
}

TEST(sSocketReceiveTest, ReceiveDataHandsOutBufferedBytesFirst) {
    Connection connection;
    // One send carries the line and the raw bytes, so readLine picks up more than it returns and
    // must keep the rest.
    connection.peer->send("line\r\nrawbytes");
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "line");
    char bytes[16] = {};
    // The rest arrived with the line, so it is buffered: three bytes from it, then the rest.
    EXPECT_EQ(connection.accepted->receiveData(bytes, 3, 0), 3);
    EXPECT_EQ(std::string(bytes, 3), "raw");
    // The five bytes follow directly after the three taken before, so the buffer position moves on
    // by what was handed out.
    EXPECT_EQ(connection.accepted->receiveData(bytes, 5, 0), 5);
    EXPECT_EQ(std::string(bytes, 5), "bytes");
}

TEST(sSocketReceiveTest, ReceiveDataCompletesShortBufferWithOneMoreReceive) {
    Connection connection;
    connection.accepted->setTimeOut(5);
    // After the line one byte, c, is left in the buffer, which is less than the four asked for
    // below.
    connection.peer->send("ab\nc");
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "ab");
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        connection.peer->send("def");
    });
    char bytes[8] = {};
    // The buffered byte and the three that come 50 ms later make four. Returning 1 would mean that
    // the call did not wait for more.
    EXPECT_EQ(connection.accepted->receiveData(bytes, 4, 0), 4);
    EXPECT_EQ(std::string(bytes, 4), "cdef");
    sender.join();
}

TEST(sSocketReceiveTest, ReceiveDataReportsTimeOutAndPeerClose) {
    Connection connection;
    connection.accepted->setTimeOut(1);
    char bytes[8];
    // Zero bytes can mean a time-out or a closed peer, and the error tells them apart: 1 for the
    // time-out and 0 for the close. readLine differs here, as it reports 5 for a close.
    EXPECT_EQ(connection.accepted->receiveData(bytes, 8, 0), 0);
    EXPECT_EQ(connection.accepted->getError(), 1);
    connection.peer->closeNow();
    EXPECT_EQ(connection.accepted->receiveData(bytes, 8, 0), 0);
    EXPECT_EQ(connection.accepted->getError(), 0);
}

TEST(sSocketDescriptorTest, DescriptorsAbove1023ConnectAcceptAndRead) {
    // Must come before the sockets are made, so that their numbers lie above the 1023 that a usual
    // fd_set can hold.
    DescriptorFiller filler(1100);
    if (!filler.filled(1100))
        GTEST_SKIP() << "the descriptor limit cannot be raised to 1300";
    Connection connection;
    // Without these two checks the test could pass on low numbers and prove nothing.
    ASSERT_GE(connection.listener.getSocket(), 1024);
    ASSERT_GE(connection.accepted->getSocket(), 1024);
    connection.accepted->setTimeOut(10);
    connection.peer->send("high\r\n");
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "high");

    sSocket client(0);
    // The client side needs its own check, because connecting waits for the socket in another way
    // than accepting does.
    ASSERT_TRUE(client.connectActive(loopback, connection.listener.getLocalPortNumber()));
    std::unique_ptr<sSocket> server(connection.listener.acceptConnection());
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->writeLine("back"));
    line = client.readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "back");
    EXPECT_TRUE(client.validateSocket());
}

TEST(sSocketDescriptorTest, AcceptedDescriptorZeroIsAConnection) {
    sSocket listener(0);
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    // Made while descriptor 0 is still taken, or the peer would get the number meant for the
    // accepted socket.
    int peerDescriptor = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GT(peerDescriptor, 0);
    // Keeps standard input open under another number so that it can be put back. If there was
    // none, this is -1 and nothing is restored.
    int savedInput = dup(0);
    close(0);
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(listener.getLocalPortNumber());
    address.sin_addr.s_addr = htonl(loopback);
    bool peerConnected =
        connect(peerDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    // Zero is now the lowest free number, so the accepted connection gets it. Code that treats 0
    // as no socket would fail here.
    std::unique_ptr<sSocket> accepted(listener.acceptConnection());
    int acceptedDescriptor = accepted ? accepted->getSocket() : -1;
    bool written = peerConnected && ::send(peerDescriptor, "zero\n", 5, MSG_NOSIGNAL) == 5;
    char* line = accepted ? accepted->readLine() : nullptr;
    // The socket gives up descriptor 0 before dup2 puts standard input back there; the other order
    // would close the restored input.
    accepted.reset();
    close(peerDescriptor);
    if (savedInput >= 0) {
        dup2(savedInput, 0);
        close(savedInput);
    }
    // Fatal assertions wait until the descriptors are restored, since they leave the test at once.
    ASSERT_TRUE(peerConnected);
    EXPECT_EQ(acceptedDescriptor, 0);
    EXPECT_EQ(listener.getError(), 0);
    EXPECT_TRUE(written);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "zero");
}

TEST(sSocketConnectTest, ConnectActiveByNameAndNumberReachesTheListener) {
    sSocket listener(0);
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    uint16 port = listener.getLocalPortNumber();
    sSocket byName(0);
    EXPECT_TRUE(byName.connectActive("127.0.0.1", port));
    EXPECT_EQ(byName.getError(), 0);
    EXPECT_TRUE(byName.isConnected());
    EXPECT_EQ(byName.getRemotePortNumber(), port);
    // The local port was set by the system during the connect, and the getter must show that
    // number and not the 0 from before.
    EXPECT_NE(byName.getLocalPortNumber(), 0);
    sSocket byNumber(0);
    EXPECT_TRUE(byNumber.connectActive(loopback, port));
    // Connections leave the listen queue in the order in which they came, so the first belongs to
    // byName. The port checks below confirm this.
    std::unique_ptr<sSocket> first(listener.acceptConnection());
    std::unique_ptr<sSocket> second(listener.acceptConnection());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getRemotePortNumber(), byName.getLocalPortNumber());
    EXPECT_EQ(second->getRemotePortNumber(), byNumber.getLocalPortNumber());
}

TEST(sSocketConnectTest, ConnectActiveOnConnectedSocketFailsWithError3AndKeepsConnection) {
    Connection connection;
    sSocket client(0);
    ASSERT_TRUE(client.connectActive(loopback, connection.listener.getLocalPortNumber()));
    std::unique_ptr<sSocket> server(connection.listener.acceptConnection());
    ASSERT_NE(server, nullptr);
    uint16 port = client.getRemotePortNumber();
    // Nothing listens on that port, so a real attempt would give error 5. Error 3 shows that the
    // call was refused before it tried.
    EXPECT_FALSE(client.connectActive(loopback, unusedPort()));
    EXPECT_EQ(client.getError(), 3);
    EXPECT_FALSE(client.connectActive("127.0.0.1", unusedPort()));
    EXPECT_EQ(client.getError(), 3);
    EXPECT_FALSE(client.connectActive());
    EXPECT_EQ(client.getError(), 3);
    EXPECT_EQ(client.getRemotePortNumber(), port);
    // A refused connect must not harm the existing connection, so a line still has to get through.
    EXPECT_TRUE(client.writeLine("still here"));
    char* line = server->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "still here");
}

TEST(sSocketConnectTest, ConnectActiveToUnresolvableNameFailsWithError4) {
    sSocket client(0);
    // The name ends in .invalid, a domain reserved so that it does not resolve. This gives error 4
    // and keeps it apart from a failed connect, which gives 5.
    EXPECT_FALSE(client.connectActive("no.such.host.invalid", 25));
    EXPECT_EQ(client.getError(), 4);
    EXPECT_FALSE(client.isConnected());
}

TEST(sSocketConnectTest, ConnectActiveToRefusedPortFailsWithError5) {
    sSocket client(0);
    EXPECT_FALSE(client.connectActive(loopback, unusedPort()));
    EXPECT_EQ(client.getError(), 5);
    EXPECT_FALSE(client.isConnected());
    // A failed attempt must not leave a descriptor behind in the object.
    EXPECT_EQ(client.getSocket(), -1);
}

TEST(sSocketConnectTest, ConnectPassiveErrors) {
    sSocket listener(0);
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    uint16 port = listener.getLocalPortNumber();
    EXPECT_NE(port, 0);
    // All three forms of connectPassive must refuse a socket that listens already.
    EXPECT_FALSE(listener.connectPassive());
    EXPECT_EQ(listener.getError(), 3);
    EXPECT_FALSE(listener.connectPassive(port));
    EXPECT_EQ(listener.getError(), 3);
    EXPECT_FALSE(listener.connectPassive(loopback, port));
    EXPECT_EQ(listener.getError(), 3);

    sSocket second(0);
    // This socket is free itself, but the port is taken, so the system's refusal shows as 5 and
    // not as 3.
    EXPECT_FALSE(second.connectPassive(loopback, port));
    EXPECT_EQ(second.getError(), 5);
    EXPECT_FALSE(second.isConnected());
    EXPECT_EQ(second.getSocket(), -1);
}

TEST(sSocketConnectTest, PortSettersAreRefusedWithError3WhileConnected) {
    sSocket socket(0);
    EXPECT_TRUE(socket.setLocalPortNumber(4321));
    EXPECT_EQ(socket.getError(), 0);
    // Before a connection the getter returns the number that was set. Once connected, it returns
    // the port in use.
    EXPECT_EQ(socket.getLocalPortNumber(), 4321);
    EXPECT_TRUE(socket.setRemotePortNumber(1234));
    EXPECT_EQ(socket.getRemotePortNumber(), 1234);
    // Back to 0, so that listening asks for a free port and not for 4321, which may be in use.
    ASSERT_TRUE(socket.setLocalPortNumber(0));
    ASSERT_TRUE(socket.connectPassive(loopback, 0));
    uint16 port = socket.getLocalPortNumber();
    EXPECT_FALSE(socket.setLocalPortNumber(4321));
    EXPECT_EQ(socket.getError(), 3);
    EXPECT_FALSE(socket.setRemotePortNumber(1234));
    EXPECT_EQ(socket.getError(), 3);
    // A refused setter must leave the port in use unchanged.
    EXPECT_EQ(socket.getLocalPortNumber(), port);
}

// A subclass that differs just in its type, so that a test can see which class acceptConnection
// has made.
class SocketWithTag : public sSocket {
public:
    using sSocket::sSocket;
    // Called for each accepted connection with its descriptor, peer address and options. The
    // caller owns the new object.
    sSocket* createSocket(int descriptor, sockaddr_in peer, uint32 options) const override {
        return new SocketWithTag(descriptor, peer, options);
    }
};

TEST(sSocketAcceptTest, AcceptedSocketCarriesListenerOptionsAndPeerAddress) {
    Connection connection(sSocket::NoNameLookup);
    sSocket& accepted = *connection.accepted;
    EXPECT_TRUE(accepted.isConnected());
    EXPECT_EQ(connection.listener.getError(), 0);
    // No time-out was set on either socket, so this is the default in seconds.
    EXPECT_EQ(accepted.getTimeOut(), 120u);
    EXPECT_EQ(accepted.getRemotePortNumber(), connection.peer->localPort());
    // An accepted connection keeps the listener's port on the local side; the remote port is what
    // sets it apart.
    EXPECT_EQ(accepted.getLocalPortNumber(), connection.listener.getLocalPortNumber());
    uint32 number = 0;
    EXPECT_TRUE(accepted.getRemoteIPNumber(number));
    EXPECT_EQ(number, loopback);
    EXPECT_TRUE(accepted.getLocalIPNumber(number));
    EXPECT_EQ(number, loopback);
    // The option came from the listener: the name getter gives the dotted text.
    ASSERT_NE(accepted.getRemoteDomainName(), nullptr);
    EXPECT_STREQ(accepted.getRemoteDomainName(), "127.0.0.1");
}

TEST(sSocketAcceptTest, LocalIPNumberWritesItsTraceOnEveryCall) {
    Connection connection(sSocket::NoNameLookup);
    uint32 number = 0;
    // Two rounds show that the second call writes the trace again and does not skip it for a
    // stored number.
    for (int call = 0; call < 2; call++) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(connection.accepted->getLocalIPNumber(number));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "sSocket::getLocalIPNumber() IP Number: 0x7f000001\n");
    }
}

TEST(sSocketAcceptTest, AcceptMakesSocketsThroughTheVirtualFactory) {
    SocketWithTag listener(0);
    // The listener's own type decides what acceptConnection creates, although it is returned as a
    // plain sSocket.
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    Peer peer(listener.getLocalPortNumber());
    std::unique_ptr<sSocket> accepted(listener.acceptConnection());
    ASSERT_NE(accepted, nullptr);
    EXPECT_NE(dynamic_cast<SocketWithTag*>(accepted.get()), nullptr);
}

TEST(sSocketAcceptTest, AcceptWithoutListeningFailsWithError2) {
    sSocket unconnected(0);
    EXPECT_EQ(unconnected.acceptConnection(), nullptr);
    EXPECT_EQ(unconnected.getError(), 2);
    Connection connection;
    // A connected socket is not a listening one, so it gets the same error as an unconnected one.
    EXPECT_EQ(connection.accepted->acceptConnection(), nullptr);
    EXPECT_EQ(connection.accepted->getError(), 2);
}

TEST(sSocketAddressTest, RemoteAddressGettersWithAndWithoutNameLookup) {
    Connection plain;
    EXPECT_STREQ(plain.accepted->getRemoteIPAddress(), "127.0.0.1");
    EXPECT_STREQ(plain.accepted->getLocalIPAddress(), "127.0.0.1");
    // The same cached text each time.
    EXPECT_EQ(plain.accepted->getRemoteIPAddress(), plain.accepted->getRemoteIPAddress());
    // The loopback address may have no name on this system, so both outcomes are accepted and the
    // address getter has to fit the one found.
    const char* name = plain.accepted->getRemoteDomainName();
    EXPECT_EQ(plain.accepted->getError(), 0);
    if (name != nullptr) {
        // A missing name must come back as null and not as an empty text.
        EXPECT_STRNE(name, "");
        EXPECT_STREQ(plain.accepted->getRemoteAddress(), name);
    } else {
        EXPECT_STREQ(plain.accepted->getRemoteAddress(), "127.0.0.1");
    }

    Connection numeric(0);
    // The option is set after the connection was made but before a name is asked for, so the
    // getters must look at it when they are called.
    numeric.accepted->addOption(sSocket::NoNameLookup);
    EXPECT_STREQ(numeric.accepted->getRemoteDomainName(), "127.0.0.1");
    EXPECT_STREQ(numeric.accepted->getLocalDomainName(), "127.0.0.1");
    EXPECT_STREQ(numeric.accepted->getRemoteAddress(), "127.0.0.1");
    // Removing the option and setting it again through setOptions must lead back to the dotted
    // text.
    numeric.accepted->removeOption(sSocket::NoNameLookup);
    numeric.accepted->setOptions(sSocket::NoNameLookup);
    EXPECT_STREQ(numeric.accepted->getRemoteDomainName(), "127.0.0.1");
}

// Optional text: NULL is not a text.
std::optional<std::string> textOf(const char* text) {
    // Building a string from null is not allowed, so null becomes nullopt. It can then be compared
    // with what take returns.
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

TEST(sSocketAddressTest, LocalAddressTextsFollowEachNewConnection) {
    sSocket socket(0);
    ASSERT_TRUE(socket.connectPassive(loopback, 0));
    EXPECT_STREQ(socket.getLocalIPAddress(), "127.0.0.1");
    // The stored name must equal a fresh lookup, or be missing when the lookup finds none.
    EXPECT_EQ(textOf(socket.getLocalDomainName()),
              take(sSocketSupport::lookupDomainName(loopback)));

    socket.dropConnection();
    ASSERT_TRUE(socket.connectPassive(INADDR_ANY, 0));
    EXPECT_STREQ(socket.getLocalIPAddress(), "0.0.0.0");
    EXPECT_EQ(textOf(socket.getLocalDomainName()),
              take(sSocketSupport::lookupDomainName(INADDR_ANY)));

    sSocket listener(0);
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    socket.dropConnection();
    ASSERT_TRUE(socket.connectActive(loopback, listener.getLocalPortNumber()));
    EXPECT_STREQ(socket.getLocalIPAddress(), "127.0.0.1");
}

TEST(sSocketAddressTest, AddressGettersFailWithError2WhenNotConnected) {
    Connection connection;
    // Fills the stored text first, so that the loop can tell whether the getter still hands it out
    // after the drop.
    ASSERT_NE(connection.accepted->getRemoteIPAddress(), nullptr);
    connection.accepted->dropConnection();
    sSocket never(0);
    // A dropped socket and one that never had a connection must behave alike.
    for (sSocket* socket : {connection.accepted.get(), &never}) {
        EXPECT_EQ(socket->getRemoteIPAddress(), nullptr);
        EXPECT_EQ(socket->getError(), 2);
        EXPECT_EQ(socket->getRemoteDomainName(), nullptr);
        EXPECT_EQ(socket->getError(), 2);
        EXPECT_EQ(socket->getLocalIPAddress(), nullptr);
        EXPECT_EQ(socket->getError(), 2);
        EXPECT_EQ(socket->getLocalDomainName(), nullptr);
        EXPECT_EQ(socket->getError(), 2);
        uint32 number = 7;
        EXPECT_FALSE(socket->getRemoteIPNumber(number));
        EXPECT_EQ(socket->getError(), 2);
        EXPECT_FALSE(socket->getLocalIPNumber(number));
        EXPECT_EQ(socket->getError(), 2);
        // Neither failed call may write to the caller's number.
        EXPECT_EQ(number, 7u);
    }
}

TEST(sSocketValidateTest, LiveConnectionIsValidAndKeepsWaitingData) {
    Connection connection;
    EXPECT_TRUE(connection.accepted->validateSocket());
    EXPECT_EQ(connection.accepted->getError(), 0);
    connection.peer->send("pending\r\n");
    // Gives the bytes time to arrive, so that the second check runs with input waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(connection.accepted->validateSocket());
    EXPECT_EQ(connection.accepted->getError(), 0);
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    // The check must look at the input without taking it: the reader still gets the whole line.
    EXPECT_EQ(take(line), "pending");
}

TEST(sSocketValidateTest, ClosedPeerIsInvalidWithError5AndDropsTheSocket) {
    Connection connection;
    connection.peer->closeNow();
    // The close reaches this side asynchronously; it must be seen soon.
    bool valid = true;
    // At most 500 tries with 10 ms between them allow about five seconds for the close to arrive.
    for (int attempt = 0; attempt < 500 && valid; attempt++) {
        valid = connection.accepted->validateSocket();
        if (valid)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(valid);
    EXPECT_EQ(connection.accepted->getError(), 5);
    // Unlike a failed read, this check drops the connection itself when it finds the peer gone.
    EXPECT_FALSE(connection.accepted->isConnected());
}

TEST(sSocketValidateTest, UnconnectedSocketIsInvalidWithError2) {
    sSocket socket(0);
    EXPECT_FALSE(socket.validateSocket());
    EXPECT_EQ(socket.getError(), 2);
}

// Like SplitCase, but each expected line is paired with the kind of end that must be reported for
// it.
struct LineEndCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::pair<std::string, sSocket::LineEnd>> lines;
};

class StrictLineEndTest : public ::testing::TestWithParam<LineEndCase> {};

// In strict mode every kind of end still ends a line, but only CR LF is reported as CR LF,
// however the bytes are cut; a CR as the last byte waits for the next one.
TEST_P(StrictLineEndTest, ReportsWhatEndedEachLine) {
    const LineEndCase& testCase = GetParam();
    Connection connection;
    connection.accepted->setTimeOut(10);
    // Has to be set before the first line is read, as it changes how the bytes are split.
    connection.accepted->setStrictLineEnds(true);
    std::thread sender([&] {
        for (const std::string& chunk : testCase.chunks) {
            connection.peer->send(chunk);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        connection.peer->closeNow();
    });
    std::vector<std::pair<std::string, sSocket::LineEnd>> lines;
    // getLineEnd speaks of the line just returned, so it is asked before the next readLine.
    while (char* line = connection.accepted->readLine())
        lines.emplace_back(*take(line), connection.accepted->getLineEnd());
    sender.join();
    EXPECT_EQ(lines, testCase.lines);
}

// Short names keep the case tables below readable.
constexpr sSocket::LineEnd CRLF = sSocket::CRLFLineEnd;
constexpr sSocket::LineEnd CR = sSocket::CRLineEnd;
constexpr sSocket::LineEnd LF = sSocket::LFLineEnd;
constexpr sSocket::LineEnd None = sSocket::NoLineEnd;

// LF CR is no pair in this mode: "a\n\r\nb\r\n" gives a with LF, then an empty line with CR LF.
// When the peer closes after "a\r", the waiting CR has found no partner and no next byte, so it
// stays in the text and no end is reported.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, StrictLineEndTest,
    ::testing::Values(
        LineEndCase{"CRLF", {"a\r\nb\r\n"}, {{"a", CRLF}, {"b", CRLF}}},
        LineEndCase{"BareLF", {"a\nb\r\n"}, {{"a", LF}, {"b", CRLF}}},
        LineEndCase{"BareCR", {"a\rb\r\n"}, {{"a", CR}, {"b", CRLF}}},
        LineEndCase{"LFCRIsTwoEnds", {"a\n\r\nb\r\n"}, {{"a", LF}, {"", CRLF}, {"b", CRLF}}},
        LineEndCase{"PairSplitAfterCR", {"a\r", "\nb\r\n"}, {{"a", CRLF}, {"b", CRLF}}},
        LineEndCase{"BareCRSplitFromNextLine", {"a\r", "b\r\n"}, {{"a", CR}, {"b", CRLF}}},
        LineEndCase{"DotBetweenBareLFs",
                    {"x\r\n\n.\nz\r\n"},
                    {{"x", CRLF}, {"", LF}, {".", LF}, {"z", CRLF}}},
        LineEndCase{"CutOffLine", {"a\r\nb"}, {{"a", CRLF}, {"b", None}}},
        LineEndCase{"CutOffAfterCR", {"a\r"}, {{"a\r", None}}}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.name); });

TEST(sSocketReadLineTest, DefaultModeReportsTheLineEndAsSeen) {
    Connection connection;
    connection.accepted->setTimeOut(10);
    // One stream holds all four kinds of end and a last line without any. Here LF CR is one end,
    // where strict mode would see two.
    connection.peer->send("a\r\nb\nc\n\rd\re");
    connection.peer->closeNow();
    const std::vector<std::pair<std::string, sSocket::LineEnd>> expected = {
        {"a", CRLF}, {"b", LF}, {"c", sSocket::LFCRLineEnd}, {"d", CR}, {"e", None}};
    std::vector<std::pair<std::string, sSocket::LineEnd>> lines;
    while (char* line = connection.accepted->readLine())
        lines.emplace_back(*take(line), connection.accepted->getLineEnd());
    EXPECT_EQ(lines, expected);
}

// A peer that sends a byte now and then never lets a single wait run out; the time-out counts
// from the start of the line, so the reader still gives up.
TEST(sSocketReadLineTest, TimeOutBoundsTheWholeLineAgainstATricklingPeer) {
    Connection connection;
    connection.accepted->setTimeOut(1);
    std::atomic<bool> stop{false};
    std::atomic<int> trickled{0};
    std::thread trickler([&] {
        // The cap of 100 bytes, sent 100 ms apart, stops the peer after about ten seconds even if
        // the reader does not give up.
        while (!stop && trickled < 100) {
            connection.peer->send("x");
            trickled++;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    char* line = connection.accepted->readLine();
    int error = connection.accepted->getError();
    stop = true;
    trickler.join();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(error, 1);
    // Fewer than 100 bytes show that the reader stopped after its one second and did not wait for
    // the peer to finish.
    EXPECT_LT(take(line)->size(), 100u);
}

TEST(sSocketReadLineTest, ReadDeadlineCutsAReadShort) {
    Connection connection;
    connection.accepted->setTimeOut(120);
    // The deadline is a point in time in microseconds, here 0.2 s from now, and it wins over the
    // much longer time-out.
    connection.accepted->setReadDeadline(system_time() + 200000);
    connection.peer->send("partial");
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "partial");
    EXPECT_EQ(connection.accepted->getError(), 1);
    // A deadline that has passed stays in force: the next read fails with error 1 as well.
    EXPECT_EQ(connection.accepted->readLine(), nullptr);
    EXPECT_EQ(connection.accepted->getError(), 1);
    // Zero removes the deadline, and the time-out alone counts again.
    connection.accepted->setReadDeadline(0);
    connection.peer->send("whole\r\n");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "whole");
}

TEST(sSocketReadLineTest, BufferGoesBackToItsFirstSizeAfterALongLine) {
    Connection connection;
    EXPECT_EQ(connection.accepted->getReceiveBufferSize(), 1024u);
    std::string longLine(200000, 'x');
    // Both lines are sent at once, so the short one may already be in the enlarged buffer when the
    // long one is returned. It must survive the shrinking.
    std::thread sender([&] { connection.peer->send(longLine + "\r\nshort\r\n"); });
    char* line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line)->size(), longLine.size());
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(take(line), "short");
    sender.join();
    EXPECT_EQ(connection.accepted->getReceiveBufferSize(), 1024u);

    // Lines that fit never grow it.
    connection.peer->send(std::string(900, 'y') + "\r\n");
    line = connection.accepted->readLine();
    ASSERT_NE(line, nullptr);
    // 900 characters and the line end fit into 1024 bytes, so the size stays the same.
    EXPECT_EQ(connection.accepted->getReceiveBufferSize(), 1024u);
    delete[] line;
}

// The peer reads nothing: once the socket buffers are full no send makes progress, and after
// the time-out the writer gives up and drops the connection instead of waiting for ever.
TEST(sSocketWriteTest, SendStalledForTheTimeOutDropsTheConnection) {
    Connection connection;
    connection.accepted->setTimeOut(1);
    std::string text(1 << 20, 'x');
    bool written = true;
    // The loop has an upper bound, so a writer that is never stopped fails the test and does not
    // hang it.
    for (int attempt = 0; attempt < 1000 && written; attempt++)
        written = connection.accepted->writeLine(text.c_str());
    EXPECT_FALSE(written);
    // Error 1 tells a stalled send from a broken connection, which gives 5. Unlike a read that
    // times out, it costs the connection, since part of a line may already be sent.
    EXPECT_EQ(connection.accepted->getError(), 1);
    EXPECT_FALSE(connection.accepted->isConnected());
}

// A server that closed its side first leaves the port's connections in TIME_WAIT; listening
// there again must work at once.
TEST(sSocketConnectTest, JustClosedPortListensAgain) {
    sSocket listener(0);
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    uint16 port = listener.getLocalPortNumber();
    {
        Peer peer(port);
        ASSERT_TRUE(peer.connected);
        std::unique_ptr<sSocket> accepted(listener.acceptConnection());
        ASSERT_NE(accepted, nullptr);
        ASSERT_TRUE(accepted->writeLine("bye"));
        // The accepted side closes first, and the side that does so is the one whose port enters
        // TIME_WAIT.
        accepted->dropConnection();
        // Reading to the end shows that the line arrived before the close, and then the peer
        // closes its side too.
        EXPECT_EQ(peer.receive(), "bye\r\n");
    }
    // The first listener must be gone, or the port would be in use for that reason.
    listener.dropConnection();
    sSocket again(0);
    EXPECT_TRUE(again.connectPassive(loopback, port)) << strerror(errno);
}

TEST(sSocketConnectTest, FailedListenLeavesTheReasonInErrno) {
    sSocket listener(0);
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    sSocket second(0);
    // Cleared first, so that an old value cannot pass for the one expected.
    errno = 0;
    EXPECT_FALSE(second.connectPassive(loopback, listener.getLocalPortNumber()));
    // Cleaning up after the failed listen must not overwrite errno, as callers print the reason
    // from it.
    EXPECT_EQ(errno, EADDRINUSE);
}

} // namespace

namespace {

// A listener whose accept queue is full: the system drops further handshakes, so a connect to
// it neither succeeds nor fails until the caller gives up.
class FullBacklog {
public:
    FullBacklog() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address;
        memset(&address, 0, sizeof(address));
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(loopback);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener, 0);
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // The queue of a backlog of 0 holds one connection; a few more make sure it is full.
        for (int index = 0; index < 3; index++) {
            // Non-blocking, because a connect to the full queue would otherwise hold up the
            // constructor itself.
            int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // The result is of no interest: an attempt either takes a place in the queue or stays
            // pending, and both serve to keep the queue full.
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            fillers.push_back(filler);
        }
        // The handshakes run on their own, so they get time to fill the queue before the test
        // connects.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~FullBacklog() {
        // The fillers stay open for the whole life of the object, as closing them could free a
        // place in the queue.
        for (int filler : fillers)
            close(filler);
        close(listener);
    }

    int listener;
    uint16 port = 0;
    std::vector<int> fillers;
};

} // namespace

TEST(sSocketConnectTest, ConnectThatCannotCompleteGivesUpAtTheTimeOutWithError1) {
    FullBacklog full;
    sSocket socket(0);
    socket.setTimeOut(1);
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(socket.connectActive(loopback, full.port));
    EXPECT_EQ(socket.getError(), 1);
    EXPECT_FALSE(socket.isConnected());
    // The lower bound, a little under the one second set, shows that the call waited and did not
    // fail at once.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
}

TEST(sSocketConnectTest, DropFromAnotherThreadEndsAPendingConnectWithError2) {
    FullBacklog full;
    sSocket socket(0);
    socket.setTimeOut(120);
    std::atomic<bool> returned{false};
    bool result = true;
    int error = -1;
    Clock::time_point start = Clock::now();
    std::thread connector([&] {
        result = socket.connectActive(loopback, full.port);
        error = socket.getError();
        returned = true;
    });
    // Long enough for the connect to be pending in the usual case, which the next line checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned.load());
    // A drop may come before the connect has begun: repeat it until the connect has ended.
    while (!returned) {
        socket.dropConnection();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    connector.join();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    // The drop must make the connect fail and leave the socket unconnected, with the error of a
    // dropped connection and not that of a time-out.
    EXPECT_FALSE(result);
    EXPECT_EQ(error, 2);
    EXPECT_FALSE(socket.isConnected());
}

TEST(sSocketConnectTest, RefusedConnectFailsAtOnceWithError5AndTheSocketConnectsLater) {
    sSocket socket(0);
    EXPECT_FALSE(socket.connectActive(loopback, unusedPort()));
    EXPECT_EQ(socket.getError(), 5);
    sSocket listener(0);
    ASSERT_TRUE(listener.connectPassive(loopback, 0));
    // The same object is used again, so the refused attempt must have left nothing that blocks a
    // new one.
    ASSERT_TRUE(socket.connectActive(loopback, listener.getLocalPortNumber()));
    std::unique_ptr<sSocket> accepted(listener.acceptConnection());
    ASSERT_NE(accepted, nullptr);
    // Blocking again after the connect: a line sent later is waited for and read whole.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        accepted->writeLine("late");
    });
    EXPECT_EQ(take(socket.readLine()), "late");
    writer.join();
}

// What isInputPending reports, step by step, on one connection: each step sends bytes (or
// closes), optionally reads a line, and then asks.
TEST(sSocketInputPendingTest, ReportsUnreadBytesAndAClosedPeerWithoutWaiting) {
    Connection connection;
    sSocket& socket = *connection.accepted;
    socket.setTimeOut(5);
    EXPECT_FALSE(socket.isInputPending());

    connection.peer->send("421 closing\r\n");
    // The bytes arrive some time after the send, so the question is repeated; each answer by
    // itself must come without waiting.
    ASSERT_TRUE(testing_support::waitUntil([&] { return socket.isInputPending(); }));
    // What was looked at stays for the reader.
    EXPECT_EQ(take(socket.readLine()), "421 closing");
    EXPECT_FALSE(socket.isInputPending());

    // The partner of a line end handed out already is no input.
    connection.peer->send("a\r");
    EXPECT_EQ(take(socket.readLine()), "a");
    connection.peer->send("\n");
    // The LF must have arrived before the check, or a false answer would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(socket.isInputPending());
    connection.peer->send("b\r\n");
    // The lone LF must be gone, or an empty line would come before b.
    EXPECT_EQ(take(socket.readLine()), "b");

    connection.peer->closeNow();
    // A closed peer counts as pending, because a read would return at once. That is how the caller
    // learns of the close.
    ASSERT_TRUE(testing_support::waitUntil([&] { return socket.isInputPending(); }));
    EXPECT_EQ(socket.readLine(), nullptr);
    EXPECT_EQ(socket.getError(), 5);
    socket.dropConnection();
    // After the drop there is no connection that could hold input.
    EXPECT_FALSE(socket.isInputPending());
}
