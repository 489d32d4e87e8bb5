// The application of a client program: owns the settings watcher, the logger, the status
// window built from the program's description file and one client per configured server; it
// copies every pulse to the clients and rebuilds them when the settings file changes. What
// differs between the programs comes from their ClientProgram table.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "Logger.h"
#include "Settings.h"
#include "SupportDefs.h"
#include "fApplication.h"
#include "sSemaphore.h"

class SettingsWrapper;
class ShellClient;
class fWindow;
struct ClientProgram;

// Start-up (ReadyToRun): the settings watcher on the program's file, the logger, the window
// "Main" of the description file (shown), the clients, a pulse every second. A missing
// description file, or one without a window "Main", is reported three ways (log level
// "Error", a line on standard output, an alert that does not wait) and the program goes on
// without a window.
//
// Threads: start-up, pulses, reloads and Quit run in the application thread; ObtainSettings
// and the getters are called from the logger's and the clients' threads. The clients list is
// only touched in the application thread. A client's Quit returns once its thread has ended
// and the client is deleted, so the target locks are deleted only after no client can use them.
class Main : public fApplication, public Logger::SettingsSource {
public:
    explicit Main(const ClientProgram& program);
    ~Main() override;

    // The running application as a client program's Main, or NULL.
    static Main* getMain();

    void ReadyToRun() override;
    // Code 0 (the settings changed) rebuilds the clients; a pulse is copied to every client in
    // list order; the rest goes to fApplication.
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    // Removes the clients first, while the window they draw in is still there, then asks the
    // windows as the application does.
    bool QuitRequested() override;
    // Removes the clients, quits the logger and the settings watcher, then the application.
    void Quit() override;

    // The current settings with one more use (given back with releaseSettings), or NULL. Any
    // thread.
    Settings* ObtainSettings() const override;
    // Posts code 0 to the application; the settings watcher's thread calls it after a reload.
    void SettingsChanged();

    // The status window, NULL when none was built; set before the clients are made.
    fWindow* getMainWindow() const;
    Logger* getLogger() const;
    const ClientProgram& getProgram() const;

    // Per-target send locks of programs whose table asks for them. LockTarget takes the lock
    // of the target's name (ignoring case), made on first use, without waiting: false when
    // another client holds it. FreeTarget gives it back. Any client thread.
    bool LockTarget(const char* target);
    void FreeTarget(const char* target);
    // The lock of that name, ignoring case, first made first; NULL when none. The caller holds
    // the guard.
    sSemaphore* getTargetSemaphoreByName(const char* target) const;

    // For tests: the number of running clients (application thread), and whether start-up
    // has run through (any thread).
    size_t countClients() const;
    bool hasStarted() const;

protected:
    void addClients();
    void removeClients();

private:
    // The three outputs of a start-up failure of the window.
    void reportWindowFailure(const char* text);

    const ClientProgram& program;
    std::atomic<fWindow*> window{nullptr};
    // Made in ReadyToRun before the clients and the logger, cleared when quit.
    std::atomic<SettingsWrapper*> settingsWrapper{nullptr};
    std::atomic<Logger*> logger{nullptr};
    std::vector<ShellClient*> clients; // application thread only
    std::atomic<bool> started{false};
    // targetGuard: the list and its lookups; each semaphore is named after its target.
    sSemaphore targetGuard;
    std::vector<std::unique_ptr<sSemaphore>> targetLocks;
};
