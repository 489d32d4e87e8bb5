// The router's processor as the application runs it: bound to the current settings, with its
// panel in the main window, its full rescans under the processing lock, and a console line, a
// log line and a counter for what it does.
#pragma once

#include "EnginePanel.h"
#include "mProcessor.h"

// Lines: "Processing new messages...\n" and "Processing new messages is done.\n" around each
// full rescan; "Adding \"%s\" to target \"%s\"\n" per copy and "Processed \"%s\"\n" per
// message on standard output, the latter also logged as "\"%s\"" at "ProcessOK" and counted on
// "ProcessedMessages"; "Bogus entry, not processed.\n" on standard error. The done hook is
// silent until Initialize succeeded; the others print always.
class Processor : public mProcessor {
public:
    // The settings' processor rules; no field of their own.
    class Configuration : public mProcessor::Configuration {};

    // In the application thread: the engine's looper runs; the panel is looked up.
    Processor();
    ~Processor() override;

    // Binds the engine to the processor configuration of the current settings; false without
    // settings.
    bool Initialize();

    void rescan() override;
    void processingDone(const entry_ref* ref, const char* path) override;
    void processingFailed(const entry_ref* ref) override;
    void addingToTarget(const entry_ref* ref, const char* path, const char* target) override;

protected:
    void groupHandled() override;

private:
    EnginePanel panel;
};
