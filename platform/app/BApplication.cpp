// The application object: registration through the application port, the loop in the
// calling thread, pulses from a timer thread, and quitting through the windows.
#include "BApplication.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "AppDefs.h"
#include "ApplicationPort.h"
#include "BMessage.h"
#include "TimeUnits.h"

BApplication* be_app = NULL;
BMessenger be_app_messenger;

namespace {

// A registered window may have quit since it was listed; Lock consults the looper registry,
// and the sanitizer's type check must not read the dead object.
__attribute__((no_sanitize("vptr"), noinline)) bool lockWindow(BLooper* window) {
    return window->Lock();
}

} // namespace

app_info::app_info() : thread(B_ERROR), team(B_ERROR) {
    signature[0] = '\0';
}

BApplication::BApplication(const char* signature) : BLooper(signature) {
    initialize(signature, true);
}

BApplication::BApplication(const char* signature, status_t* error) : BLooper(signature) {
    initialize(signature, false);
    if (error != NULL)
        *error = initError;
}

void BApplication::initialize(const char* name, bool exitOnFailure) {
    memcpy(cursor.data(), B_HAND_CURSOR, cursor.size());
    // The application object is deleted by its owner, after Run returned.
    setDeletesOnQuit(false);
    // Queued before anything can arrive, so it is always dispatched first.
    PostMessage(B_READY_TO_RUN);

    // A valid signature, and no other application object in this process.
    status_t status = B_OK;
    if (!application_port::isValidSignature(name)) {
        status = B_BAD_VALUE;
    } else {
        signature = name;
        std::string other;
        if (application_port::localApplication(&other))
            status = other == signature ? B_ALREADY_RUNNING : B_NOT_ALLOWED;
    }
    // Registered under the signature, for this process and for the others.
    std::unique_ptr<application_port::ApplicationPort> opened;
    if (status == B_OK) {
        opened = std::make_unique<application_port::ApplicationPort>();
        status = opened->open(name);
    }
    if (status == B_OK &&
        !application_port::registerLocalApplication(name, this, constructingThread))
        status = B_NOT_ALLOWED;
    // The globals name this object before the listener can post to it.
    if (status == B_OK) {
        port = std::move(opened);
        be_app = this;
        be_app_messenger = BMessenger(this);
        status = port->start(this, constructingThread);
        if (status != B_OK) {
            port.reset();
            application_port::unregisterLocalApplication(this);
            be_app = NULL;
            be_app_messenger = BMessenger();
        }
    }
    // A failure is kept for InitCheck, or ends the program when the caller asked for that.
    initError = status;
    if (status == B_OK || !exitOnFailure)
        return;
    if (status == B_ALREADY_RUNNING)
        fprintf(stderr, "%s is already running.\n", name);
    else
        fprintf(stderr, "Cannot start application \"%s\" (error %d).\n",
                name != NULL ? name : "(null)", static_cast<int>(status));
    exit(1);
}

BApplication::~BApplication() {
    // The listener posts to this looper: it must be gone before the looper is.
    port.reset();
    stopPulses();
    if (be_app == this) {
        application_port::unregisterLocalApplication(this);
        be_app = NULL;
        be_app_messenger = BMessenger();
    }
}

status_t BApplication::InitCheck() const {
    return initError;
}

thread_id BApplication::Run() {
    if (initError != B_OK)
        return B_NO_INIT;
    thread_id me = find_thread(NULL);
    application_port::setLocalApplicationThread(this, me);
    port->setThread(me);
    status_t status = runInCallingThread();
    return status < B_OK ? status : me;
}

bool BApplication::QuitRequested() {
    std::vector<BLooper*> asked;
    {
        std::lock_guard<std::mutex> lock(windowsMutex);
        asked = windows;
    }
    // Lock order: the application, then one window at a time. Lock answers false for a
    // window that quit or was deleted since it was copied.
    bool allAgreed = true;
    for (BLooper* window : asked) {
        if (!lockWindow(window))
            continue;
        if (window->QuitRequested()) {
            window->Quit();
        } else {
            window->Unlock();
            allAgreed = false;
        }
    }
    return allAgreed;
}

void BApplication::ReadyToRun() {}

void BApplication::Pulse() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
    if (handler == this) {
        switch (message->what) {
        case B_READY_TO_RUN:
            ReadyToRun();
            return;
        case B_PULSE:
            // Pulses still queued when the rate was set to 0 are dropped.
            if (PulseRate() > 0)
                Pulse();
            return;
        default:
            break;
        }
    }
    BLooper::DispatchMessage(message, handler);
}

void BApplication::SetPulseRate(bigtime_t rate) {
    std::lock_guard<std::mutex> lock(pulseMutex);
    if (pulseStopping)
        return;
    // Longer rates are taken as the longest finite wait, so the timer's clock cannot overflow.
    pulseRate = std::clamp<bigtime_t>(rate, 0, time_units::kLongestFiniteWait);
    pulseGeneration++;
    pulseChanged.notify_all();
    if (pulseRate > 0 && !pulseThread.joinable())
        pulseThread = std::thread([this] { pulseLoop(); });
}

bigtime_t BApplication::PulseRate() const {
    std::lock_guard<std::mutex> lock(pulseMutex);
    return pulseRate;
}

void BApplication::pulseLoop() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(pulseMutex);
    while (!pulseStopping) {
        if (pulseRate == 0) {
            pulseChanged.wait(lock);
            continue;
        }
        uint64 generation = pulseGeneration;
        auto period = std::chrono::microseconds(pulseRate);
        Clock::time_point next = Clock::now() + period;
        while (!pulseStopping && generation == pulseGeneration) {
            if (pulseChanged.wait_until(
                    lock, next, [&] { return pulseStopping || generation != pulseGeneration; }))
                break;
            // Posted under the mutex, so no pulse leaves after SetPulseRate(0) returned.
            // PostMessage never blocks.
            PostMessage(B_PULSE);
            next += period;
            Clock::time_point now = Clock::now();
            if (next <= now) {
                // Fell behind (a suspended process): skip the missed pulses, keep the phase.
                auto missed = (now - next) / period + 1;
                next += missed * period;
            }
        }
    }
}

void BApplication::stopPulses() {
    {
        std::lock_guard<std::mutex> lock(pulseMutex);
        pulseStopping = true;
        pulseChanged.notify_all();
    }
    if (pulseThread.joinable())
        pulseThread.join();
}

status_t BApplication::GetAppInfo(app_info* info) const {
    if (info == NULL)
        return B_BAD_VALUE;
    if (initError != B_OK)
        return initError;
    thread_id loopThread = Thread();
    info->thread = loopThread >= B_OK ? loopThread : constructingThread;
    info->team = static_cast<team_id>(getpid());
    std::string executable;
    if (application_port::executableOf(getpid(), &executable) != B_OK ||
        application_port::entryRefForPath(executable.c_str(), &info->ref) != B_OK)
        info->ref = entry_ref();
    strncpy(info->signature, signature.c_str(), B_MIME_TYPE_LENGTH - 1);
    info->signature[B_MIME_TYPE_LENGTH - 1] = '\0';
    return B_OK;
}

void BApplication::SetCursor(const void* data) {
    if (data == NULL)
        return;
    const uint8* bytes = static_cast<const uint8*>(data);
    if (bytes[0] != cursor_data::kSide || bytes[1] != cursor_data::kDepth ||
        bytes[2] >= cursor_data::kSide || bytes[3] >= cursor_data::kSide)
        return;
    // Headless there is no pointer to reshape; the shape is kept for whoever shows it.
    std::lock_guard<std::mutex> lock(cursorMutex);
    memcpy(cursor.data(), bytes, cursor.size());
}

std::array<uint8, cursor_data::kSize> BApplication::currentCursor() const {
    std::lock_guard<std::mutex> lock(cursorMutex);
    return cursor;
}

void BApplication::registerWindow(BLooper* window) {
    if (window == NULL)
        return;
    std::lock_guard<std::mutex> lock(windowsMutex);
    for (BLooper* known : windows) {
        if (known == window)
            return;
    }
    windows.push_back(window);
}

void BApplication::unregisterWindow(BLooper* window) {
    std::lock_guard<std::mutex> lock(windowsMutex);
    std::erase(windows, window);
}
