// The router's redirector for one redirect rule as the application runs it: bound to its rule
// of the current settings, with its panel in the main window, its full rescans under the
// processing lock, and a console line, a log line and a counter for what it does.
#pragma once

#include "EnginePanel.h"
#include "mRedirector.h"

// Lines: "Redirecting messages...\n" and "Redirecting messages is done.\n" around each full
// rescan; "Redirecting \"%s\" to %s\n" per address and "Redirected \"%s\"\n" per message on
// standard output, the latter also logged as "\"%s\"" at "RedirectOK" and counted on
// "MessagesRedirected"; "Bogus entry, not redirected.\n" on standard error. The done hook is
// silent until Initialize succeeded; the others print always.
class Redirector : public mRedirector {
public:
    // One redirect rule of the settings; no field of its own.
    class Configuration : public mRedirector::Configuration {
    public:
        using mRedirector::Configuration::Configuration;
    };

    // In the application thread: the engine's looper runs; the panel is looked up.
    Redirector();
    ~Redirector() override;

    // Binds the engine to the index-th redirect rule of the current settings; false without
    // settings or without that rule.
    bool Initialize(uint16 index);

    void rescan() override;
    void redirectingDone(const entry_ref* ref, const char* path) override;
    void redirectingFailed(const entry_ref* ref) override;
    void redirectingTo(const entry_ref* ref, const char* path, const char* address) override;

protected:
    void groupHandled() override;

private:
    EnginePanel panel;
};
