// The application object: one per process, registered under its signature so other processes
// can reach it, with its message loop running in the main thread.
#pragma once

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppDefs.h"
#include "BLooper.h"
#include "BMessenger.h"
#include "OS.h"
#include "StorageDefs.h"
#include "SupportDefs.h"
#include "entry_ref.h"

namespace application_port {
class ApplicationPort;
}

struct app_info {
    thread_id thread; // the thread running the application's loop
    team_id team;     // the process id
    entry_ref ref;    // the executable
    char signature[B_MIME_TYPE_LENGTH];

    app_info();
};

// Lifetime. The constructor registers the signature and starts listening; from then on
// messages from other processes and SIGTERM/SIGINT (as B_QUIT_REQUESTED) are queued, after the
// B_READY_TO_RUN the constructor queues first. Run() runs the loop in the calling thread and
// returns once the application quit; the owner then deletes the object, which unregisters.
// Quit never deletes the application object.
class BApplication : public BLooper {
public:
    // A program whose application cannot start (its signature already runs in some process of
    // this user, the signature is invalid, another application object exists in this process,
    // or the runtime folder is unusable) prints why to standard error and exits with status 1.
    explicit BApplication(const char* signature);
    // The same, but the failure is only reported, in *error and by InitCheck(): B_BAD_VALUE,
    // B_ALREADY_RUNNING, B_NOT_ALLOWED (another application object exists here) or the
    // transport's error. A failed application is not be_app and must not be run.
    BApplication(const char* signature, status_t* error);
    virtual ~BApplication();

    status_t InitCheck() const;

    // Returns the loop thread's id once the application quit, or an error (B_NO_INIT for a
    // failed application, B_ALREADY_RUNNING, B_ERROR once quit).
    virtual thread_id Run() override;

    // Asks every registered window, in turn, to quit (QuitRequested, then Quit for those that
    // agree); true when all agreed.
    virtual bool QuitRequested() override;
    virtual void ReadyToRun();
    virtual void Pulse();
    // B_READY_TO_RUN calls ReadyToRun, B_PULSE calls Pulse (while the pulse rate is not 0);
    // the rest goes to BLooper.
    virtual void DispatchMessage(BMessage* message, BHandler* handler) override;

    // B_PULSE is posted every rate microseconds, measured from when the rate was set, so
    // late pulses do not shift the later ones; 0 stops it.
    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const;

    status_t GetAppInfo(app_info* info) const;

    // Changes the application's pointer shape at once to cursor data as described in
    // AppDefs.h; the data is copied. NULL, data whose size and depth are not 16 and 1, or a hot
    // spot outside the 16 × 16 image are ignored. The shape is B_HAND_CURSOR until changed.
    void SetCursor(const void* cursor);
    // Our extension for tests and for whatever shows the pointer: the current shape's data.
    std::array<uint8, cursor_data::kSize> currentCursor() const;

    // The window classes record their windows here, so QuitRequested can ask them. Each call
    // takes only the registry's own mutex.
    void registerWindow(BLooper* window);
    void unregisterWindow(BLooper* window);

private:
    void initialize(const char* signature, bool exitOnFailure);
    void pulseLoop();
    void stopPulses();

    std::string signature;
    status_t initError = B_NO_INIT;
    thread_id constructingThread = find_thread(NULL);
    std::unique_ptr<application_port::ApplicationPort> port;

    mutable std::mutex pulseMutex;
    std::condition_variable pulseChanged;
    bigtime_t pulseRate = 0;    // guarded by pulseMutex
    uint64 pulseGeneration = 0; // guarded by pulseMutex; counts rate changes
    bool pulseStopping = false; // guarded by pulseMutex
    std::thread pulseThread;    // started by the first SetPulseRate, joined by the destructor

    mutable std::mutex windowsMutex;
    std::vector<BLooper*> windows; // guarded by windowsMutex

    mutable std::mutex cursorMutex;
    std::array<uint8, cursor_data::kSize> cursor; // guarded by cursorMutex
};

// The application object of this process, set by its constructor and cleared by its
// destructor; NULL otherwise.
extern BApplication* be_app;
// Targets be_app; invalid while there is none.
extern BMessenger be_app_messenger;
