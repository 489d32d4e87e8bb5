// sListener: the listen thread, its loop and the acceptor pool.
#include "sListener.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include "sAcceptor.h"
#include "sConnection.h"
#include "sSocket.h"
#include "sWakeup.h"

namespace {

constexpr int32 listenerPriority = 10;
// An acceptor that is not marked busy holds its looper lock only for the last steps of its
// dispatch; waiting this long for it is cheaper than a busy pause.
constexpr bigtime_t idleLockWait = 100000;

int millisecondsUntil(bigtime_t deadline) {
    bigtime_t left = deadline - system_time();
    if (left <= 0)
        return 0;
    return static_cast<int>(std::min<bigtime_t>((left + 999) / 1000, INT_MAX));
}

bool stillListening(const sSocket* socket) {
    int listening = 0;
    socklen_t length = sizeof(listening);
    return getsockopt(socket->getSocket(), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 &&
           listening != 0;
}

} // namespace

sListener::sListener(const char* serverName) : sListener(serverName, Pauses()) {}

sListener::sListener(const char* serverName, Pauses pauses)
    : serverName(serverName != nullptr ? serverName : "server"), pauses(pauses),
      wakeup(std::make_shared<sWakeup>()), socketLock(1) {}

sListener::~sListener() {
    stopListener();
    destroyListenSockets();
    // Acceptors end only through the listener, so every one listed is alive; a running
    // session is cut off by Quit.
    for (sAcceptor* acceptor : acceptors)
        acceptor->Quit();
    acceptors.clear();
}

uint32 sListener::getListenAddress() const {
    return 0;
}

sSocket* sListener::createSocket() const {
    return new sSocket(0);
}

bool sListener::startListener() {
    if (started)
        return true;
    thread = spawn_thread(listenLoopWrapper, "sListener", listenerPriority, this);
    if (thread < 0)
        return false;
    if (resume_thread(thread) != B_OK) {
        // Let it run to its end at once rather than kill it.
        stopping = true;
        wait_for_thread(thread, nullptr);
        return false;
    }
    started = true;
    return true;
}

void sListener::stopListener() {
    if (!started)
        return;
    stopping = true;
    wakeup->signal();
    wait_for_thread(thread, nullptr);
    started = false;
}

status_t sListener::listenLoopWrapper(void* listener) {
    static_cast<sListener*>(listener)->listenLoop();
    return B_OK;
}

void sListener::listenLoop() {
    // The list is built under the socket lock; the loop never waits for it.
    if (socketLock.obtainEtc(1, 0) != B_OK)
        return;
    buildListenSockets();
    socketLock.release();

    bigtime_t quietUntil = system_time() + pauses.quietInterval;
    std::vector<sSocket*> ready;
    while (!stopping) {
        // Each pass first (re)opens what does not listen.
        if (!checkListenSockets()) {
            pause(pauses.noSocketPause);
            continue;
        }
        const bool quiet = waitForConnections(&ready, quietUntil);
        if (stopping)
            break;
        if (quiet) {
            // At most one acceptor per quiet interval, the least recently used.
            retireIdleAcceptor();
            quietUntil = system_time() + pauses.quietInterval;
            continue;
        }
        if (ready.empty() || socketLock.obtainEtc(1, 0) != B_OK)
            continue;
        for (sSocket* listenSocket : ready) {
            ServeResult result = serveListenSocket(listenSocket);
            if (result == Accepted)
                quietUntil = system_time() + pauses.quietInterval;
            // After a pause the remaining sockets are served by a later pass.
            if (result == Paused)
                break;
        }
        socketLock.release();
    }
    dropListenSockets();
}

void sListener::buildListenSockets() {
    for (uint32 index = 0;; index++) {
        uint16 port = getPortNumber(index);
        if (port == 0)
            break;
        sSocket* socket = createSocket();
        if (!getResolveHostNames())
            socket->addOption(sSocket::NoNameLookup);
        socket->setLocalPortNumber(port);
        listenSockets.push_back(socket);
        failureReported.push_back(false);
    }
}

bool sListener::checkListenSockets() {
    bool anyListening = false;
    for (size_t index = 0; index < listenSockets.size(); index++) {
        sSocket* socket = listenSockets[index];
        if (!socket->isConnected()) {
            const uint16 port = socket->getLocalPortNumber();
            if (socket->connectPassive(getListenAddress(), port)) {
                // Connections wait in the backlog while acceptors start or all are busy: a
                // burst larger than the socket's own backlog would have its attempts dropped
                // and retried by the peers only a second or more later.
                listen(socket->getSocket(), SOMAXCONN);
                // A connection that vanishes between poll and accept must not block the loop.
                int flags = fcntl(socket->getSocket(), F_GETFL);
                if (flags >= 0)
                    fcntl(socket->getSocket(), F_SETFL, flags | O_NONBLOCK);
            } else if (!failureReported[index]) {
                reportListenFailure(index, port, errno);
            }
        }
        anyListening = anyListening || socket->isConnected();
    }
    return anyListening;
}

void sListener::reportListenFailure(size_t index, uint16 port, int failure) {
    fprintf(stderr, "%s: cannot listen on port %u: %s\n", serverName.c_str(),
            static_cast<unsigned>(port), strerror(failure));
    failureReported[index] = true;
}

bool sListener::waitForConnections(std::vector<sSocket*>* ready, bigtime_t quietUntil) {
    ready->clear();
    std::vector<pollfd> entries;
    std::vector<sSocket*> polled;
    entries.push_back({wakeup->descriptor(), POLLIN, 0});
    if (socketLock.obtainEtc(1, 0) != B_OK)
        return false;
    for (sSocket* socket : listenSockets) {
        if (!socket->isConnected())
            continue;
        entries.push_back({socket->getSocket(), POLLIN, 0});
        polled.push_back(socket);
    }
    socketLock.release();

    int result = poll(entries.data(), entries.size(), millisecondsUntil(quietUntil));
    if (result < 0) {
        if (errno != EINTR)
            dropStoppedSockets();
        return false;
    }
    if (result == 0)
        return system_time() >= quietUntil;
    if (entries[0].revents != 0)
        wakeup->drain();
    bool troubled = false;
    for (size_t index = 0; index < polled.size(); index++) {
        short events = entries[index + 1].revents;
        if (events & (POLLERR | POLLHUP | POLLNVAL))
            troubled = true;
        else if (events & POLLIN)
            ready->push_back(polled[index]);
    }
    if (troubled)
        dropStoppedSockets();
    return false;
}

void sListener::dropStoppedSockets() {
    for (sSocket* socket : listenSockets) {
        if (socket->isConnected() && !stillListening(socket))
            socket->dropConnection();
    }
}

sListener::ServeResult sListener::serveListenSocket(sSocket* listenSocket) {
    size_t count = 0;
    sAcceptor* chosen = takeIdleAcceptor(&count);
    if (chosen == nullptr) {
        if (count >= getMaxConnections()) {
            pause(pauses.busyPause);
            return Paused;
        }
        chosen = createAcceptor();
        // A thread that could not be started counts as the limit reached.
        if (chosen != nullptr && !chosen->isRunning()) {
            chosen->Quit();
            chosen = nullptr;
        }
        if (chosen == nullptr) {
            pause(pauses.busyPause);
            return Paused;
        }
        chosen->setFreedSignal(wakeup);
    }
    acceptors.push_back(chosen);

    sSocket* accepted = listenSocket->acceptConnection();
    if (accepted == nullptr)
        return NothingAccepted;
    // Answers often go out in more than one send (a status line, then the text): none may
    // wait for the acknowledgement of the one before.
    int noDelay = 1;
    setsockopt(accepted->getSocket(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    // The address accept gave, copied while this thread alone owns the socket.
    sConnection* connection = new sConnection(accepted, listenSocket->getLocalPortNumber(),
                                              accepted->getRemoteIPAddress());
    chosen->markBusy();
    chosen->acceptConnection(connection);
    return Accepted;
}

sAcceptor* sListener::takeIdleAcceptor(size_t* count) {
    for (auto next = acceptors.begin(); next != acceptors.end(); ++next) {
        sAcceptor* acceptor = *next;
        if (acceptor->isBusy() || acceptor->LockWithTimeout(idleLockWait) != B_OK)
            continue;
        acceptor->Unlock();
        acceptors.erase(next);
        return acceptor;
    }
    *count = acceptors.size();
    return nullptr;
}

void sListener::retireIdleAcceptor() {
    for (auto next = acceptors.begin(); next != acceptors.end(); ++next) {
        sAcceptor* acceptor = *next;
        if (acceptor->isBusy() || acceptor->LockWithTimeout(0) != B_OK)
            continue;
        acceptors.erase(next);
        // Quit while this thread still holds the acceptor's lock: it stays idle until gone.
        acceptor->Quit();
        return;
    }
}

void sListener::pause(bigtime_t duration) {
    wakeup->wait(duration);
}

void sListener::dropListenSockets() {
    for (sSocket* socket : listenSockets) {
        if (socket->isConnected())
            socket->dropConnection();
    }
}

void sListener::destroyListenSockets() {
    for (sSocket* socket : listenSockets) {
        if (socket->isConnected())
            socket->dropConnection();
        delete socket;
    }
    listenSockets.clear();
    failureReported.clear();
}
