// The listening half of a server: one thread that listens on a list of TCP ports, accepts
// connections and hands each to an idle or new acceptor of a pool, up to a limit; idle
// acceptors are retired slowly.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "OS.h"
#include "SupportDefs.h"
#include "sSemaphore.h"

class sAcceptor;
class sSocket;
class sWakeup;

// The listen loop, pass by pass:
// - a port that is not listening is (re)opened, with the system's largest backlog (SOMAXCONN)
//   for the connections that wait while acceptors start; one that cannot be bound gets one
//   line on standard error ("<server>: cannot listen on port <port>: <reason>") and is
//   retried silently every pass while the other ports serve; while no port listens the loop
//   pauses;
// - it waits in poll for a connection on any listen socket or for a wake-up (an acceptor
//   that became free, or the stop); a quiet interval without a new connection retires the
//   least recently used idle acceptor;
// - a waiting connection goes to the first idle acceptor (one not marked busy whose looper
//   can be locked), else to a new one while fewer than getMaxConnections() exist (compared
//   unsigned, so -1 means no limit); with the limit reached, or when an acceptor cannot be
//   made or started, the connection waits in the backlog for the busy pause, which ends as
//   soon as an acceptor becomes free.
// The acceptor is marked busy before the handover is posted, so no connection is queued
// behind a running session while the limit allows another acceptor. Accepted sockets send
// without delay (TCP_NODELAY): an answer of several sends never waits for acknowledgements.
//
// A derived class must call stopListener() first thing in its destructor: the loop calls its
// virtual functions until then.
class sListener {
public:
    // The loop's pauses, in microseconds.
    struct Pauses {
        bigtime_t quietInterval = 60000000;
        bigtime_t busyPause = 2500000;
        bigtime_t noSocketPause = 10000000;
    };

    // serverName starts the lines written to standard error.
    explicit sListener(const char* serverName);
    sListener(const char* serverName, Pauses pauses);
    // Stops the loop if that has not been done, closes the listen sockets and quits every
    // acceptor, which cuts their sessions off; returns once all of them are gone.
    virtual ~sListener();

    sListener(const sListener&) = delete;
    sListener& operator=(const sListener&) = delete;

    // The index-th port to listen on; 0 past the end (and a 0 ends the list).
    virtual uint16 getPortNumber(uint32 index) const = 0;
    // The largest number of acceptors, all busy at once.
    virtual uint32 getMaxConnections() const = 0;
    // Whether peers' host names are looked up (false: sockets get sSocket::NoNameLookup).
    virtual bool getResolveHostNames() const = 0;
    // The local IPv4 number to listen on, host byte order; 0 (the base) for every interface.
    virtual uint32 getListenAddress() const;
    // A new unconnected socket for listening; the base makes an sSocket with no options.
    virtual sSocket* createSocket() const;
    // A new acceptor of the server's class, or NULL.
    virtual sAcceptor* createAcceptor() const = 0;

    // Starts the thread "sListener"; false when it cannot be started.
    bool startListener();
    // Sets the stop flag, wakes the loop and waits for its thread to end; the listen sockets
    // are closed then. Acceptors keep running. Does nothing when not started.
    void stopListener();

    // How many acceptors the pool holds; for tests, only while the loop is stopped or from
    // the loop's own hooks.
    size_t countAcceptors() const { return acceptors.size(); }

private:
    static status_t listenLoopWrapper(void* listener);
    void listenLoop();

    void buildListenSockets();
    // Opens every listen socket that is not listening; true when at least one listens.
    bool checkListenSockets();
    void reportListenFailure(size_t index, uint16 port, int failure);
    // After a failed or troubled poll: a socket that no longer listens is closed, to be
    // reopened by the next pass. Nothing is sent on listen sockets.
    void dropStoppedSockets();
    void dropListenSockets();
    void destroyListenSockets();

    // One pass's wait: true when the quiet interval ran out with no connection waiting.
    bool waitForConnections(std::vector<sSocket*>* ready, bigtime_t quietUntil);
    enum ServeResult { Accepted, NothingAccepted, Paused };
    // Serves one ready listen socket; Paused when the pass must end.
    ServeResult serveListenSocket(sSocket* listenSocket);
    // The first idle acceptor, removed from the list; otherwise NULL, and *count says how
    // many acceptors there are (all busy).
    sAcceptor* takeIdleAcceptor(size_t* count);
    void retireIdleAcceptor();
    // The pause of a pass; ends early when woken (an acceptor freed, or the stop).
    void pause(bigtime_t duration);

    const std::string serverName;
    const Pauses pauses;

    bool started = false; // touched by the owning thread only
    thread_id thread = -1;
    std::atomic<bool> stopping{false};
    const std::shared_ptr<sWakeup> wakeup;

    // The loop's thread alone uses these between startListener and stopListener; the owning
    // thread only before and after.
    std::vector<sAcceptor*> acceptors;   // front = least recently used
    std::vector<sSocket*> listenSockets; // owned, in port-list order
    std::vector<bool> failureReported;   // per listen socket
    // Guards the listen-socket list while it is built, scanned or handed to accept.
    sSemaphore socketLock;
};
