// What the client exchange controllers share, written once for their looper bases: the pulse
// countdown to the next exchange, the exchange frame with its working semaphore, the server
// connection, and the quit protocol that ends an exchange in progress.
#pragma once

#include <atomic>
#include <cassert>
#include <utility>

#include "AppDefs.h"
#include "BLooper.h"
#include "BMessage.h"
#include "OS.h"
#include "ShellClient.h"
#include "SupportDefs.h"
#include "sSemaphore.h"
#include "sSocket.h"

// Countdown, one step per pulse while configured: a pulse that finds the countdown at 0 runs
// exchangeMessages when the exchange interval is not 0 or a query hit came since the last
// exchange, and then sets the countdown to the interval; any other pulse counts it down
// (unsigned, so from 0 it wraps to 4294967295). A query hit cuts the countdown to the hit
// delay when it is longer. So the first pulse after configuration exchanges at once, later ones
// follow every interval + 1 pulses, and a hit exchanges delay + 1 pulses later, also with
// interval 0.
//
// Quitting: Quit (application thread) sets the quitting flag, which stops every exchange loop
// at its next check and lets no exchange begin; drops the connection, which ends any socket
// call blocked in the looper's thread; and repeats the drop each second until the working
// semaphore is free. It then locks the looper and ends it through the base, whose thread
// deletes the object. The semaphore is never given back.
//
// Everything else (pulses, exchanges, the fields below without a lock named) runs in the
// looper's thread or under its lock.
template <class LooperBase> class ncExchange : public LooperBase, public ShellClient {
public:
    template <class... Arguments>
    explicit ncExchange(Arguments&&... arguments)
        : LooperBase(std::forward<Arguments>(arguments)...), socket(0), working("ncExchange", 1) {}
    ~ncExchange() override {}

    BLooper* getLooper() override { return this; }

    // One exchange with the server; the controller's own, or the panel class's wrapper.
    virtual void exchangeMessages() = 0;

    // Locks the looper and runs one exchange when configured.
    void ExchangeMessages() {
        if (!this->Lock())
            return;
        if (configured)
            exchangeMessages();
        this->Unlock();
    }

    // The countdown, then the base's handling of every message, pulses included.
    void DispatchMessage(BMessage* message, BHandler* handler) override {
        if (message->what == B_PULSE && configured)
            countPulse();
        LooperBase::DispatchMessage(message, handler);
    }

    void Quit() override {
        // From the looper's own thread the wait below would never end.
        assert(find_thread(nullptr) != this->Thread());
        quitting = true;
        do {
            socket.dropConnection();
        } while (working.obtainEtc(1, kQuitWait) != B_OK);
        this->Lock();
        LooperBase::Quit();
    }

    // For tests: the pulses left until the next exchange. Under the looper lock.
    uint32 getCountdown() const { return countdown; }
    bool isQuitting() const { return quitting; }

protected:
    // Under the looper lock: whether the controller is configured, and its exchange interval
    // and socket time-out.
    void setExchangeTiming(bool isConfigured, uint32 interval, uint32 socketTimeOut) {
        configured = isConfigured;
        exchangeInterval = interval;
        if (isConfigured)
            socket.setTimeOut(socketTimeOut);
    }
    bool isConfigured() const { return configured; }

    // A query hit: the next exchange comes after at most delay pulses.
    void noteQueryHit(uint32 delay) {
        hitSinceExchange = true;
        if (delay != 0 && countdown > delay)
            countdown = delay;
    }

    // The exchange frame: Ready once the working semaphore is held (endExchange gives it
    // back); NotConfigured, Quitting or Busy (held by a pass in progress) otherwise.
    enum FrameResult { Ready, NotConfigured, Quitting, Busy };
    FrameResult beginExchange() {
        if (!configured)
            return NotConfigured;
        if (quitting)
            return Quitting;
        if (working.obtainEtc(1, 0) != B_OK)
            return Busy;
        return Ready;
    }
    void endExchange() { working.release(); }

    // The server connection; Quit drops it from the application thread.
    sSocket socket;

private:
    static constexpr bigtime_t kQuitWait = 1000000;

    void countPulse() {
        if (countdown == 0 && (exchangeInterval != 0 || hitSinceExchange) && !quitting) {
            hitSinceExchange = false;
            exchangeMessages();
            countdown = exchangeInterval;
            return;
        }
        countdown--;
    }

    bool configured = false;
    std::atomic<bool> quitting{false}; // set by Quit in the application thread
    sSemaphore working;                // held for the whole of an exchange or pass
    uint32 countdown = 0;
    uint32 exchangeInterval = 0;
    bool hitSinceExchange = false;
};
