// sAcceptor: handing connections over, running sessions and quitting mid-session.
#include "sAcceptor.h"

#include <algorithm>
#include <cassert>

#include "BMessage.h"
#include "sConnection.h"
#include "sSocket.h"
#include "sWakeup.h"

namespace {

constexpr int32 acceptorPriority = 10;
constexpr int32 acceptorPortCapacity = 100;

} // namespace

// Both semaphores start with one unit and so work as locks. If Run fails, acceptConnection ends
// each connection at once.
sAcceptor::sAcceptor()
    : BLooper("sAcceptor", acceptorPriority, acceptorPortCapacity), currentConnectionLock(1),
      startGate(1) {
    running = Run() >= B_OK;
}

sAcceptor::~sAcceptor() {
    // Quit ended every queued handover before the looper went.
    assert(queued.empty());
}

void sAcceptor::connectionIncoming(sConnection*) {}

void sAcceptor::connectionAccepted(sConnection*) {}

void sAcceptor::connectionDenied(sConnection*, uint64) {}

void sAcceptor::connectionEnd(sConnection*) {}

void sAcceptor::setFreedSignal(std::shared_ptr<sWakeup> signal) {
    std::lock_guard<std::mutex> guard(queueLock);
    freed = std::move(signal);
}

void sAcceptor::acceptConnection(sConnection* connection) {
    connectionIncoming(connection);
    {
        // Held across both the listing and the post: the looper thread cannot look for the entry
        // before it is there, and a failed post can remove its own entry with pop_back.
        std::lock_guard<std::mutex> guard(queueLock);
        if (!quitting && running) {
            queued.push_back(connection);
            BMessage handover(handoverCode);
            handover.AddPointer("Connection", connection);
            if (PostMessage(&handover) == B_OK)
                return;
            queued.pop_back();
        }
    }
    // Reached with queueLock released, which markFree needs to take again.
    connectionEnd(connection);
    delete connection;
    markFree();
}

// Compares the pointer without following it, since Quit may already have deleted the connection.
bool sAcceptor::takeQueued(sConnection* connection) {
    std::lock_guard<std::mutex> guard(queueLock);
    auto found = std::find(queued.begin(), queued.end(), connection);
    if (found == queued.end())
        return false;
    queued.erase(found);
    return true;
}

void sAcceptor::markFree() {
    std::shared_ptr<sWakeup> signal;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        signal = freed;
    }
    // Cleared before the signal, so a thread woken by it finds the acceptor free.
    busy = false;
    if (signal)
        signal->signal();
}

void sAcceptor::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what != handoverCode) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    void* pointer = nullptr;
    if (message->FindPointer("Connection", &pointer) != B_OK || pointer == nullptr)
        return;
    sConnection* connection = static_cast<sConnection*>(pointer);
    // Quit may have ended it while the message waited.
    if (!takeQueued(connection))
        return;
    runConnection(connection);
}

// The gate is tried without waiting because Quit holds it while waiting for this dispatch to
// return; waiting here would deadlock the two.
void sAcceptor::runConnection(sConnection* connection) {
    connectionAccepted(connection);
    // Either the session registers its connection before Quit takes the gate, and Quit cuts
    // it off through the socket, or it does not start at all.
    if (startGate.obtainEtc(1, 0) == B_OK) {
        currentConnectionLock.obtain();
        currentConnection = connection;
        currentConnectionLock.release();
        // Released before the session runs, so that Quit can get through and cut it off.
        startGate.release();
        processConnection(connection);
        // Unregistered before the delete below, so Quit cannot reach a deleted connection.
        currentConnectionLock.obtain();
        currentConnection = nullptr;
        currentConnectionLock.release();
    }
    connectionEnd(connection);
    delete connection;
    markFree();
}

void sAcceptor::endQueuedHandovers() {
    std::vector<sConnection*> left;
    {
        std::lock_guard<std::mutex> guard(queueLock);
        // Set in the same locked step that empties the queue, so no later handover can slip in
        // unseen.
        quitting = true;
        left.swap(queued);
    }
    for (sConnection* connection : left) {
        connectionEnd(connection);
        delete connection;
    }
}

void sAcceptor::Quit() {
    startGate.obtain();
    // Held while the socket is dropped, which keeps runConnection from deleting the connection
    // meanwhile.
    currentConnectionLock.obtain();
    if (currentConnection != nullptr)
        currentConnection->getSocket()->dropConnection();
    currentConnectionLock.release();
    // Waits until a running session has returned from its dispatch.
    Lock();
    startGate.release();
    // Must come before BLooper::Quit, which deletes this object.
    endQueuedHandovers();
    BLooper::Quit();
}
