// The router's remover as the application runs it: bound to the current settings, with its
// panel in the main window, its full rescans under the processing lock, and a console line, a
// log line and a counter for every file it deletes.
#pragma once

#include "EnginePanel.h"
#include "mRemover.h"

// Lines: "Removing expired messages...\n" and "Removing expired messages is done\n" around each
// full rescan; "Removed %s\n" per file on standard output, also logged as "\"%s\"" at
// "RemoveOK" and counted on "MessagesRemoved"; "Bogus entry, not removed.\n" on standard error.
// The done hook is silent until Initialize succeeded; the failed hook prints always.
class Remover : public mRemover {
public:
    // The settings' remover record; no field of its own.
    class Configuration : public mRemover::Configuration {};

    // In the application thread: the engine's looper runs; the panel is looked up.
    Remover();
    ~Remover() override;

    // Binds the engine to the remover configuration of the current settings; false without
    // settings.
    bool Initialize();

    void rescan() override;
    void removingDone(const entry_ref* ref, const char* path) override;
    void removingFailed(const entry_ref* ref) override;

protected:
    void groupHandled() override;

private:
    EnginePanel panel;
};
