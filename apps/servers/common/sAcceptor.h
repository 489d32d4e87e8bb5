// A worker looper of a server: receives accepted connections as messages and runs one protocol
// session at a time through processConnection; can be told to quit while a session runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "BLooper.h"
#include "SupportDefs.h"
#include "sSemaphore.h"

class BMessage;
class sConnection;
class sWakeup;

// Each connection passes the hooks in the order connectionIncoming (the thread that hands it
// over), connectionAccepted, processConnection (unless a quit is in progress), connectionEnd
// (the acceptor's thread), and is then deleted, which closes its socket. Hooks must only post
// or otherwise hand work on.
//
// A handover still queued when the acceptor quits is not lost in the queue: Quit passes it
// through connectionEnd and deletes it, so its peer is disconnected at once.
class sAcceptor : public BLooper {
public:
    // The handover: code 0 with the sConnection* in the pointer field "Connection".
    static constexpr uint32 handoverCode = 0;

    // Runs the looper "sAcceptor"; isRunning tells whether its thread could be started.
    sAcceptor();
    virtual ~sAcceptor();

    // The whole session; returns when it is over. Runs on the acceptor's thread.
    virtual void processConnection(sConnection* connection) = 0;
    // Empty here. connectionDenied is never raised by the framework; it is there for a
    // subclass that refuses connections.
    virtual void connectionIncoming(sConnection* connection);
    virtual void connectionAccepted(sConnection* connection);
    virtual void connectionDenied(sConnection* connection, uint64 error);
    virtual void connectionEnd(sConnection* connection);

    // Any thread: connectionIncoming, then the handover is posted. The acceptor owns the
    // connection from here on. On a quitting or stopped acceptor the connection is ended
    // (connectionEnd, deleted) right here instead.
    void acceptConnection(sConnection* connection);

    void DispatchMessage(BMessage* message, BHandler* handler) override;
    // From any thread but the acceptor's own: cuts a running session short by dropping its
    // socket, waits until it has returned, ends the handovers still queued, then quits the
    // looper, which deletes the acceptor.
    void Quit() override;

    bool isRunning() const { return running; }

    // The busy mark, set by whoever hands a connection over before it does, and cleared by
    // the acceptor once that connection is over; then freed is signalled, when set.
    void markBusy() { busy = true; }
    bool isBusy() const { return busy; }
    void setFreedSignal(std::shared_ptr<sWakeup> signal);

private:
    void runConnection(sConnection* connection);
    // Removes connection from the queued handovers; false when Quit has taken it already.
    bool takeQueued(sConnection* connection);
    void endQueuedHandovers();
    void markFree();

    // The current-connection lock guards currentConnection. The start gate is tried without
    // waiting before a session starts and held by Quit while the acceptor is being stopped.
    sSemaphore currentConnectionLock;
    sSemaphore startGate;
    sConnection* currentConnection = nullptr; // guarded by currentConnectionLock

    std::mutex queueLock;
    std::vector<sConnection*> queued; // guarded by queueLock; owned, posted and not yet taken up
    bool quitting = false;            // guarded by queueLock

    std::atomic<bool> busy{false};
    std::shared_ptr<sWakeup> freed; // guarded by queueLock
    bool running = false;           // set by the constructor only
};
