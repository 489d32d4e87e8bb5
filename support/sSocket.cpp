// The suite's TCP endpoint with CR LF line I/O.
#include "sSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "sSocketSupport.h"
#include "sString.h"

// Owns one open descriptor. Every call that blocks in the descriptor holds a reference, so the
// number is closed (and can be reused by the system) only after the last such call has left.
struct sSocket::Channel {
    explicit Channel(int descriptor) : descriptor(descriptor) {}
    ~Channel() { ::close(descriptor); }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    const int descriptor;
};

namespace {

constexpr int listenBacklog = 30;
constexpr bigtime_t microsecondsPerMillisecond = 1000;

sockaddr_in makeAddress(uint32 ipNumber, uint16 port) {
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ipNumber);
    return address;
}

} // namespace

sSocket::sSocket(uint32 options)
    : address(makeAddress(0, 0)), options(options), buffer(new char[bufferSize]) {}

sSocket::sSocket(int descriptor, sockaddr_in peer, uint32 options)
    : address(peer), remotePort(ntohs(peer.sin_port)), remoteIPNumber(ntohl(peer.sin_addr.s_addr)),
      options(options), buffer(new char[bufferSize]) {
    learnLocalAddress(descriptor);
    attachDescriptor(descriptor);
    connected = true;
}

sSocket::~sSocket() {
    delete[] buffer;
    delete[] localDomainName;
    delete[] localIPText;
    delete[] remoteDomainName;
    delete[] remoteIPText;
    // Releasing the channel closes the descriptor; no zero-length send on the way out.
}

sSocket* sSocket::createSocket(uint32 options) const {
    return new sSocket(options);
}

sSocket* sSocket::createSocket(int descriptor, sockaddr_in peer, uint32 options) const {
    return new sSocket(descriptor, peer, options);
}

std::shared_ptr<sSocket::Channel> sSocket::currentChannel() const {
    std::lock_guard<std::mutex> guard(channelLock);
    return channel;
}

void sSocket::attachDescriptor(int descriptor) {
    attachChannel(std::make_shared<Channel>(descriptor));
}

void sSocket::attachChannel(std::shared_ptr<Channel> opened) {
    // Every connect, listen and accept passes here; texts of an earlier connection must go.
    delete[] localIPText;
    localIPText = nullptr;
    delete[] localDomainName;
    localDomainName = nullptr;
    std::lock_guard<std::mutex> guard(channelLock);
    channel = std::move(opened);
}

void sSocket::learnLocalAddress(int descriptor) {
    sockaddr_in own;
    socklen_t length = sizeof(own);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &length) == 0 &&
        own.sin_family == AF_INET) {
        localPort = ntohs(own.sin_port);
        localIPNumber = ntohl(own.sin_addr.s_addr);
    } else {
        localPort = 0;
        localIPNumber = 0;
    }
}

void sSocket::resetLineState() {
    dropCRNext = false;
    dropLFNext = false;
    lineEnd = NoLineEnd;
    buffered = 0;
    bufferStart = 0;
    shrinkBuffer();
}

bool sSocket::refusedWhileConnected() {
    if (!connected)
        return false;
    error = alreadyConnectedFailure;
    return true;
}

// Clears the connected flag first so that a call blocked in another thread, woken by the
// shutdown, sees that it was dropped. Returns false when the socket was not connected.
bool sSocket::closeConnection(int newError) {
    std::shared_ptr<Channel> closed;
    {
        std::lock_guard<std::mutex> guard(channelLock);
        if (!connected.exchange(false))
            return false;
        error = newError;
        delete[] remoteDomainName;
        remoteDomainName = nullptr;
        delete[] remoteIPText;
        remoteIPText = nullptr;
        closed = std::move(channel);
    }
    if (closed) {
        closing = true;
        ::send(closed->descriptor, "", 0, MSG_NOSIGNAL);
        // Wakes poll, recv, send and accept blocked on the descriptor in any thread.
        shutdown(closed->descriptor, SHUT_RDWR);
        closing = false;
    }
    return true;
}

bool sSocket::connectActive(const char* host, uint16 port) {
    if (refusedWhileConnected())
        return false;
    uint32 number;
    if (!sSocketSupport::lookupIPNumber(host, &number)) {
        error = unresolvedHostFailure;
        return false;
    }
    return connectActive(number, port);
}

bool sSocket::connectActive(uint32 ipNumber, uint16 port) {
    if (refusedWhileConnected())
        return false;
    remoteIPNumber = ipNumber;
    remotePort = port;
    return connectActive();
}

bool sSocket::connectActive() {
    if (refusedWhileConnected())
        return false;
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        error = socketFailure;
        return false;
    }
    auto connecting = std::make_shared<Channel>(descriptor);
    address = makeAddress(remoteIPNumber, remotePort);
    {
        std::lock_guard<std::mutex> guard(channelLock);
        connectingChannel = connecting;
        connectAbandoned = false;
    }
    bool done = connectWithin(connecting);
    {
        std::lock_guard<std::mutex> guard(channelLock);
        connectingChannel.reset();
        if (done && connectAbandoned) {
            done = false;
            error = notConnectedFailure;
        }
    }
    if (!done)
        return false;
    // Commands and replies alternate line by line, and a message goes out in a few sends each
    // followed by a progress report: held back until the peer acknowledges (which it delays
    // while it waits for more), each would cost a delayed acknowledgement.
    int one = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // The line and data calls wait with poll themselves and expect a blocking descriptor.
    int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = socketFailure;
        return false;
    }
    learnLocalAddress(descriptor);
    resetLineState();
    attachChannel(std::move(connecting));
    connected = true;
    error = noFailure;
    return true;
}

bool sSocket::connectWithin(const std::shared_ptr<Channel>& connecting) {
    const int descriptor = connecting->descriptor;
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR) {
        error = socketFailure;
        return false;
    }
    // The handshake goes on in the background until the socket is writable, the deadline
    // passes, or dropConnection shuts the descriptor down (which wakes the poll).
    const bigtime_t deadline = deadlineAfterTimeOut();
    pollfd entry = {descriptor, POLLOUT, 0};
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(channelLock);
            if (connectAbandoned) {
                error = notConnectedFailure;
                return false;
            }
        }
        bigtime_t left = deadline - system_time();
        if (left <= 0) {
            error = timedOutFailure;
            return false;
        }
        int milliseconds = static_cast<int>(std::min<bigtime_t>(
            (left + microsecondsPerMillisecond - 1) / microsecondsPerMillisecond, INT_MAX));
        int result = poll(&entry, 1, milliseconds);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0) {
            error = socketFailure;
            return false;
        }
        if (result > 0)
            break;
    }
    int failure = 0;
    socklen_t length = sizeof(failure);
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
        std::lock_guard<std::mutex> guard(channelLock);
        error = connectAbandoned ? notConnectedFailure : socketFailure;
        return false;
    }
    return true;
}

bool sSocket::connectPassive(uint16 port) {
    if (refusedWhileConnected())
        return false;
    localPort = port;
    return connectPassive();
}

bool sSocket::connectPassive(uint32 ipNumber, uint16 port) {
    if (refusedWhileConnected())
        return false;
    localIPNumber = ipNumber;
    localPort = port;
    return connectPassive();
}

bool sSocket::connectPassive() {
    if (refusedWhileConnected())
        return false;
    int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = socketFailure;
        return false;
    }
    address = makeAddress(localIPNumber, localPort);
    int reuse = 1;
    if (setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0 ||
        bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(descriptor, listenBacklog) != 0) {
        // The caller may tell the user why.
        int failure = errno;
        ::close(descriptor);
        errno = failure;
        error = socketFailure;
        return false;
    }
    // With port 0 the system picks one; callers need to know which.
    sockaddr_in own;
    socklen_t length = sizeof(own);
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &length) == 0)
        localPort = ntohs(own.sin_port);
    resetLineState();
    attachDescriptor(descriptor);
    connected = true;
    error = noFailure;
    return true;
}

sSocket* sSocket::acceptConnection() {
    std::shared_ptr<Channel> listener = currentChannel();
    int listening = 0;
    socklen_t optionLength = sizeof(listening);
    if (!connected || !listener ||
        getsockopt(listener->descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optionLength) !=
            0 ||
        !listening) {
        error = notConnectedFailure;
        return nullptr;
    }
    sockaddr_in peer;
    int descriptor;
    for (;;) {
        socklen_t length = sizeof(peer);
        descriptor = accept4(listener->descriptor, reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_CLOEXEC);
        if (descriptor >= 0 || errno != EINTR)
            break;
        if (closing || !connected)
            break;
    }
    if (descriptor < 0) {
        error = connected ? socketFailure : notConnectedFailure;
        return nullptr;
    }
    sSocket* accepted = createSocket(descriptor, peer, options);
    error = noFailure;
    return accepted;
}

void sSocket::dropConnection() {
    if (closeConnection(noFailure))
        return;
    error = notConnectedFailure;
    // A connect in progress in another thread gives up at once.
    std::lock_guard<std::mutex> guard(channelLock);
    if (connectingChannel) {
        connectAbandoned = true;
        shutdown(connectingChannel->descriptor, SHUT_RDWR);
    }
}

bool sSocket::isConnected() const {
    return connected;
}

bool sSocket::validateSocket() {
    std::shared_ptr<Channel> current = currentChannel();
    if (!connected || !current) {
        error = notConnectedFailure;
        return false;
    }
    // A look without waiting: nothing to read means a live, quiet connection.
    pollfd entry = {current->descriptor, POLLIN, 0};
    int result;
    for (;;) {
        result = poll(&entry, 1, 0);
        if (result >= 0 || errno != EINTR)
            break;
        if (closing)
            return true;
    }
    if (result == 0) {
        error = noFailure;
        return true;
    }
    if (result > 0 && (entry.revents & POLLNVAL) == 0) {
        // Readable: either data waits, or the peer has closed and a read would give 0.
        char probe;
        ssize_t peeked;
        for (;;) {
            peeked = recv(current->descriptor, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (peeked >= 0 || errno != EINTR)
                break;
            if (closing)
                return true;
        }
        if (peeked > 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            error = noFailure;
            return true;
        }
    }
    // Closed by the peer, or the descriptor failed.
    if (!closeConnection(socketFailure))
        error = notConnectedFailure;
    return false;
}

bool sSocket::isInputPending() {
    std::shared_ptr<Channel> current = currentChannel();
    if (!connected || !current)
        return false;
    for (;;) {
        dropLineEndPartner();
        if (buffered > 0)
            return true;
        makeRoom();
        ssize_t received =
            recv(current->descriptor, buffer + buffered,
                 static_cast<size_t>(bufferSize - static_cast<uint64>(buffered) - 1), MSG_DONTWAIT);
        if (received == 0)
            return true; // the peer has closed
        if (received < 0) {
            if (errno == EINTR)
                continue;
            // Nothing now; any other failure shows at the next call that waits.
            return errno != EAGAIN && errno != EWOULDBLOCK;
        }
        buffered += static_cast<int>(received);
    }
}

bigtime_t sSocket::deadlineAfterTimeOut() const {
    constexpr bigtime_t microsecondsPerSecond = 1000000;
    return system_time() + static_cast<bigtime_t>(timeOut) * microsecondsPerSecond;
}

sSocket::WaitResult sSocket::waitFor(int descriptor, short events, bigtime_t deadline) {
    pollfd entry = {descriptor, events, 0};
    for (;;) {
        bigtime_t left = deadline - system_time();
        // Rounded up, so a wait never ends before its deadline.
        int milliseconds =
            left <= 0 ? 0
                      : static_cast<int>(std::min<bigtime_t>(
                            (left + microsecondsPerMillisecond - 1) / microsecondsPerMillisecond,
                            INT_MAX));
        int result = poll(&entry, 1, milliseconds);
        if (!connected)
            return Dropped;
        if (result > 0)
            return Ready;
        if (result == 0) {
            if (system_time() >= deadline)
                return TimedOut;
            continue;
        }
        if (errno != EINTR)
            return WaitFailed;
        if (closing)
            return Dropped;
    }
}

void sSocket::dropLineEndPartner() {
    // One line end waits for one partner at most.
    assert(!(dropCRNext && dropLFNext));
    if (buffered == 0 || !(dropCRNext || dropLFNext))
        return;
    char first = buffer[bufferStart];
    if ((dropCRNext && first == '\r') || (dropLFNext && first == '\n')) {
        bufferStart++;
        buffered--;
    }
    dropCRNext = false;
    dropLFNext = false;
}

int sSocket::lineEndAt(int index) {
    const char* data = buffer + bufferStart;
    const char c = data[index];
    if (c != '\r' && c != '\n')
        return 0;
    const bool lastAtHand = index + 1 >= buffered;
    const char next = lastAtHand ? '\0' : data[index + 1];
    dropCRNext = false;
    dropLFNext = false;
    if (strictLineEnds) {
        if (c == '\n') {
            lineEnd = LFLineEnd;
            return 1;
        }
        if (lastAtHand)
            return -1;
        lineEnd = next == '\n' ? CRLFLineEnd : CRLineEnd;
        return next == '\n' ? 2 : 1;
    }
    if (!lastAtHand && (next == '\r' || next == '\n') && next != c) {
        lineEnd = c == '\r' ? CRLFLineEnd : LFCRLineEnd;
        return 2;
    }
    // A lone end as the last byte at hand: its partner may still be on the way.
    if (lastAtHand) {
        dropLFNext = c == '\r';
        dropCRNext = c == '\n';
    }
    lineEnd = c == '\r' ? CRLineEnd : LFLineEnd;
    return 1;
}

void sSocket::makeRoom() {
    if (bufferStart > 0) {
        memmove(buffer, buffer + bufferStart, static_cast<size_t>(buffered));
        bufferStart = 0;
    }
    if (static_cast<uint64>(buffered) + 1 < bufferSize)
        return;
    // Doubling keeps the copying of a long line linear in its length.
    const uint64 grownSize = bufferSize * 2;
    char* grown = new char[grownSize];
    memcpy(grown, buffer, static_cast<size_t>(buffered));
    delete[] buffer;
    buffer = grown;
    bufferSize = grownSize;
    assert(static_cast<uint64>(buffered) + 1 < bufferSize);
}

void sSocket::shrinkBuffer() {
    if (bufferSize <= shrinkAboveSize || static_cast<uint64>(buffered) >= initialBufferSize)
        return;
    char* small = new char[initialBufferSize];
    memcpy(small, buffer + bufferStart, static_cast<size_t>(buffered));
    delete[] buffer;
    buffer = small;
    bufferSize = initialBufferSize;
    bufferStart = 0;
}

char* sSocket::takeLine(int length, int lineEndLength) {
    assert(length >= 0 && lineEndLength >= 0 && length + lineEndLength <= buffered);
    assert(static_cast<uint64>(bufferStart) + static_cast<uint64>(buffered) <= bufferSize);
    char* line = sString::duplicateString(buffer + bufferStart, static_cast<uint64>(length));
    bufferStart += length + lineEndLength;
    buffered -= length + lineEndLength;
    if (buffered == 0)
        bufferStart = 0;
    shrinkBuffer();
    return line;
}

char* sSocket::readLine() {
    std::shared_ptr<Channel> current;
    int scanned = 0;
    int stopCode = noFailure;
    bigtime_t deadline = deadlineAfterTimeOut();
    if (readDeadline != 0 && readDeadline < deadline)
        deadline = readDeadline;
    lineEnd = NoLineEnd;
    dropLineEndPartner();
    for (;;) {
        // A line end among the bytes at hand ends the line; a CR that must wait for its
        // partner is scanned again once more bytes are in.
        int index = scanned;
        int endLength = 0;
        for (; index < buffered; index++) {
            endLength = lineEndAt(index);
            if (endLength != 0)
                break;
        }
        if (endLength > 0 && static_cast<uint64>(index) <= maxLineLength) {
            error = noFailure;
            return takeLine(index, endLength);
        }
        scanned = index;
        // An ended line here is over the cap: it fails like an unended one, so the cap does
        // not depend on whether its end came in the same read as its last bytes.
        const bool endedOverCap = endLength > 0;

        // No line yet: give up on a socket that is gone or a line that is too long.
        if (!connected && !endedOverCap) {
            stopCode = notConnectedFailure;
            break;
        }
        if (endedOverCap || static_cast<uint64>(buffered) > maxLineLength) {
            // The peer is out of step with the line protocol; holding more would let it
            // exhaust memory.
            resetLineState();
            if (!closeConnection(socketFailure))
                error = socketFailure;
            return nullptr;
        }
        if (!current)
            current = currentChannel();
        if (!current) {
            stopCode = notConnectedFailure;
            break;
        }
        // Wait for more bytes until the deadline.
        WaitResult waited = waitFor(current->descriptor, POLLIN, deadline);
        if (waited == Dropped) {
            stopCode = notConnectedFailure;
            break;
        }
        if (waited == WaitFailed) {
            closeConnection(socketFailure);
            stopCode = socketFailure;
            break;
        }
        if (waited == TimedOut) {
            stopCode = timedOutFailure;
            break;
        }

        // Receive behind the bytes at hand.
        makeRoom();
        ssize_t received;
        for (;;) {
            received = recv(current->descriptor, buffer + buffered,
                            static_cast<size_t>(bufferSize - static_cast<uint64>(buffered) - 1), 0);
            if (received >= 0 || errno != EINTR || closing || !connected)
                break;
        }
        if (received <= 0) {
            stopCode = connected ? socketFailure : notConnectedFailure;
            break;
        }
        // A partner can only be pending when nothing was buffered, so scanned is 0 here
        // whenever a byte is dropped.
        assert(!(dropCRNext || dropLFNext) || (buffered == 0 && scanned == 0));
        buffered += static_cast<int>(received);
        dropLineEndPartner();
    }

    // Stopped without a line end: what is at hand comes back as a last, partial line.
    error = stopCode;
    lineEnd = NoLineEnd;
    if (buffered == 0)
        return nullptr;
    dropCRNext = false;
    dropLFNext = false;
    return takeLine(buffered, 0);
}

sSocket::LineEnd sSocket::getLineEnd() const {
    return lineEnd;
}

void sSocket::setStrictLineEnds(bool strict) {
    strictLineEnds = strict;
}

void sSocket::setReadDeadline(bigtime_t deadline) {
    readDeadline = deadline;
}

bool sSocket::sendAll(const void* data, uint64 length, int flags) {
    std::shared_ptr<Channel> current = currentChannel();
    if (!connected || !current) {
        error = notConnectedFailure;
        return false;
    }
    const char* next = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t sent =
            ::send(current->descriptor, next, length, flags | MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            next += sent;
            length -= static_cast<uint64>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR && !closing && connected)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && connected) {
            // The peer's window is full: wait a time-out for room, measured from this stall.
            WaitResult waited = waitFor(current->descriptor, POLLOUT, deadlineAfterTimeOut());
            if (waited == Ready)
                continue;
            if (waited == TimedOut) {
                // A peer that reads nothing must not hold the sender for ever.
                if (!closeConnection(timedOutFailure))
                    error = notConnectedFailure;
                return false;
            }
        }
        error = connected ? socketFailure : notConnectedFailure;
        return false;
    }
    error = noFailure;
    return true;
}

bool sSocket::writeLine(const char* text) {
    if (!connected) {
        error = notConnectedFailure;
        return false;
    }
    std::string line(text);
    line += "\r\n";
    return sendAll(line.data(), line.size(), 0);
}

int32 sSocket::sendData(const void* data, int32 length, int16 flags) {
    if (!connected) {
        error = notConnectedFailure;
        return -1;
    }
    if (length < 0) {
        error = socketFailure;
        return -1;
    }
    return sendAll(data, static_cast<uint64>(length), flags) ? length : -1;
}

// One wait and one receive straight into destination: the bytes, 0 with error 1 on a
// time-out or error 0 when the peer has closed, -1 with error 2 or 5.
int32 sSocket::receiveOnce(char* destination, int32 length, int16 flags) {
    std::shared_ptr<Channel> current = currentChannel();
    if (!current) {
        error = notConnectedFailure;
        return -1;
    }
    bigtime_t deadline = deadlineAfterTimeOut();
    if (readDeadline != 0 && readDeadline < deadline)
        deadline = readDeadline;
    WaitResult waited = waitFor(current->descriptor, POLLIN, deadline);
    if (waited == TimedOut) {
        error = timedOutFailure;
        return 0;
    }
    if (waited != Ready) {
        error = waited == Dropped ? notConnectedFailure : socketFailure;
        return -1;
    }
    ssize_t received;
    do {
        received = recv(current->descriptor, destination, static_cast<size_t>(length), flags);
    } while (received < 0 && errno == EINTR && !closing && connected);
    if (received < 0) {
        error = connected ? socketFailure : notConnectedFailure;
        return -1;
    }
    error = noFailure;
    return static_cast<int32>(received);
}

int32 sSocket::receiveData(void* destination, int32 length, int16 flags) {
    if (!connected) {
        error = notConnectedFailure;
        return -1;
    }
    if (length <= 0) {
        error = noFailure;
        return 0;
    }
    // Bytes buffered by the line reader come first; with none, one receive fills the buffer.
    char* target = static_cast<char*>(destination);
    if (buffered == 0) {
        bufferStart = 0;
        int32 received = receiveOnce(buffer, static_cast<int32>(bufferSize), flags);
        if (received <= 0)
            return received;
        buffered = received;
    }
    // Raw bytes move the stream on, so a pending line-end partner no longer applies.
    dropCRNext = false;
    dropLFNext = false;
    // Fewer buffered than asked for: all of them, and one receive for the rest.
    if (buffered < length) {
        int32 copied = buffered;
        memcpy(target, buffer + bufferStart, static_cast<size_t>(copied));
        buffered = 0;
        bufferStart = 0;
        int32 rest = receiveOnce(target + copied, length - copied, flags);
        return rest > 0 ? copied + rest : copied;
    }
    // Enough buffered: length of them, the rest stays.
    memcpy(target, buffer + bufferStart, static_cast<size_t>(length));
    bufferStart += length;
    buffered -= length;
    if (buffered == 0)
        bufferStart = 0;
    error = noFailure;
    return length;
}

uint16 sSocket::getLocalPortNumber() const {
    return localPort;
}

uint16 sSocket::getRemotePortNumber() const {
    return remotePort;
}

bool sSocket::setLocalPortNumber(uint16 port) {
    if (refusedWhileConnected())
        return false;
    localPort = port;
    error = noFailure;
    return true;
}

bool sSocket::setRemotePortNumber(uint16 port) {
    if (refusedWhileConnected())
        return false;
    remotePort = port;
    error = noFailure;
    return true;
}

bool sSocket::getLocalIPNumber(uint32& ipNumber) {
    if (!connected) {
        error = notConnectedFailure;
        return false;
    }
    ipNumber = localIPNumber;
    fprintf(stderr, "sSocket::getLocalIPNumber() IP Number: 0x%lx\n",
            static_cast<unsigned long>(ipNumber));
    error = noFailure;
    return true;
}

bool sSocket::getRemoteIPNumber(uint32& ipNumber) {
    if (!connected) {
        error = notConnectedFailure;
        return false;
    }
    ipNumber = remoteIPNumber;
    error = noFailure;
    return true;
}

const char* sSocket::getLocalIPAddress() {
    if (!connected) {
        error = notConnectedFailure;
        return nullptr;
    }
    if (localIPText == nullptr)
        localIPText = sSocketSupport::translateToIPAddress(localIPNumber);
    error = noFailure;
    return localIPText;
}

const char* sSocket::getRemoteIPAddress() {
    std::lock_guard<std::mutex> guard(channelLock);
    if (!connected) {
        error = notConnectedFailure;
        return nullptr;
    }
    if (remoteIPText == nullptr)
        remoteIPText = sSocketSupport::translateToIPAddress(remoteIPNumber);
    error = noFailure;
    return remoteIPText;
}

const char* sSocket::getLocalDomainName() {
    if (!connected) {
        error = notConnectedFailure;
        return nullptr;
    }
    if (options & NoNameLookup)
        return getLocalIPAddress();
    if (localDomainName == nullptr)
        localDomainName = sSocketSupport::lookupDomainName(localIPNumber);
    error = noFailure;
    return localDomainName;
}

const char* sSocket::getRemoteDomainName() {
    if (!connected) {
        error = notConnectedFailure;
        return nullptr;
    }
    if (options & NoNameLookup)
        return getRemoteIPAddress();
    {
        std::lock_guard<std::mutex> guard(channelLock);
        if (remoteDomainName != nullptr) {
            error = noFailure;
            return remoteDomainName;
        }
    }
    // The resolver may take long; do not hold the lock across it.
    char* name = sSocketSupport::lookupDomainName(remoteIPNumber);
    std::lock_guard<std::mutex> guard(channelLock);
    if (!connected) {
        delete[] name;
        error = notConnectedFailure;
        return nullptr;
    }
    if (remoteDomainName == nullptr)
        remoteDomainName = name;
    else
        delete[] name;
    error = noFailure;
    return remoteDomainName;
}

const char* sSocket::getRemoteAddress() {
    const char* name = getRemoteDomainName();
    return name != nullptr ? name : getRemoteIPAddress();
}

void sSocket::addOption(sSocketOption option) {
    options |= static_cast<uint32>(option);
}

void sSocket::removeOption(sSocketOption option) {
    options &= ~static_cast<uint32>(option);
}

void sSocket::setOptions(uint32 newOptions) {
    options = newOptions;
}

int sSocket::getError() const {
    return error;
}

int sSocket::getSocket() const {
    std::shared_ptr<Channel> current = currentChannel();
    return current ? current->descriptor : -1;
}

uint32 sSocket::getTimeOut() const {
    return timeOut;
}

void sSocket::setTimeOut(uint32 seconds) {
    timeOut = seconds;
}

uint64 sSocket::getReceiveBufferSize() const {
    return bufferSize;
}
