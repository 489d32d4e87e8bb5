// The router's application: reads the rule file, opens the status window, creates the attribute
// indices, runs one engine per rule and hands every engine the one-second pulse; when the rule
// file changes it replaces every engine.
#pragma once

#include <atomic>
#include <vector>

#include "Logger.h"
#include "Settings.h"
#include "fApplication.h"
#include "sSemaphore.h"

class Manipulator;
class Processor;
class Redirector;
class Remover;
class BLooper;
class SettingsWrapper;
class fWindow;

// Start (ReadyToRun): the settings wrapper reads and watches "Orvane_settings"; the logger opens
// the log file they name; the description "Orvane_gui" gives the window "Main", shown when it
// could be made (otherwise "Cannot find gui configuration file!" or "Cannot create gui from
// configuration file!" is logged at "Error", printed and shown in the alert "Orvane 1.0b0", and
// the router runs without a window); the indices are created; the engines are made (addClients);
// "Orvane is up and running.\n" is printed; the pulse is set to one second.
//
// Every engine is a looper of its own. An engine is ended (removeClients) with its looper
// locked, which waits for the message it is handling: a reload or quit never cuts a group or a
// full rescan short. The processing lock lets one engine's full rescan run at a time.
//
// The window is only touched by the application thread while it is built; the engines lock it
// themselves around their panels.
class Main : public fApplication, public Logger::SettingsSource {
public:
    // The signature "application/x-vnd.Tarvenix-Orvane" (a second router on the volume exits
    // with status 1); no engines yet; the processing lock free.
    Main();
    ~Main() override;

    void ReadyToRun() override;
    // Code 0: every engine made anew from the current settings. The pulse: a copy to the
    // processor, the remover, each redirector and each manipulator, in that order; not handed
    // on. The rest to fApplication.
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    // The engines ended, then the logger and the settings wrapper; then the application.
    void Quit() override;

    // The current settings with one more use, or NULL while there are none. Any thread.
    Settings* ObtainSettings() const override;
    // Posts code 0 to the application; called by the settings wrapper's thread after a reload.
    void SettingsChanged();
    // The processing lock, waited for as long as it takes, and given back.
    void LockProcessing();
    void FreeProcessing();
    // The main window, or NULL when none could be made; used only with its looper locked, as
    // the window may have closed.
    fWindow* GetWindow() const;
    // The main window's platform window as its looper, which may be locked (and answers false)
    // also once the window closed; NULL without a window.
    BLooper* getWindowLooper() const;
    Logger* GetLogger() const;

    // The running application object as a Main, or NULL.
    static Main* getMain();

private:
    // The "Index" names of the settings, then the router's four, on the boot volume.
    void createIndieces();
    void addClients();
    void removeClients();
    // Opens the window, or says why it cannot.
    void openWindow();
    void reportStartUpFailure(const char* text);

    fWindow* window;       // set in ReadyToRun, before any engine exists
    BLooper* windowLooper; // likewise
    // Set in ReadyToRun and taken away by Quit; read by every thread that asks for settings.
    std::atomic<SettingsWrapper*> settingsWrapper;
    Logger* logger;       // set in ReadyToRun, before any engine exists; application thread
    Processor* processor; // application thread
    Remover* remover;     // application thread
    std::vector<Manipulator*> manipulators; // application thread
    std::vector<Redirector*> redirectors;   // application thread
    sSemaphore processingLock;
};
