// The router's manipulator for one expiry, attribute or folder rule as the application runs it:
// bound to its rule of the current settings, with its panel in the main window, its full
// rescans under the processing lock, and a console line, a log line and a counter for every
// attribute it sets.
#pragma once

#include "EnginePanel.h"
#include "mManipulator.h"

// Lines: "Setting attribute \"%s\" to \"%s\" for \"%s\"...\n" (attribute, value, the rule's
// query) and "Setting attribute is done\n" around each full rescan; "Set attribute \"%s\" to
// \"%s\" for %s\n" (attribute, value, path) per file on standard output, also logged as
// "\"%s\", \"%s\" -> \"%s\"" (path, attribute, value) at "ManipulateOK" and counted on
// "MessagesManipulated"; "Bogus entry, attribute not set.\n" on standard error. The done hook
// is silent until Initialize succeeded; the failed hook prints always.
class Manipulator : public mManipulator {
public:
    // One expiry, attribute or folder rule of the settings; no field of its own.
    class Configuration : public mManipulator::Configuration {};

    // In the application thread: the engine's looper runs; the panel is looked up.
    Manipulator();
    ~Manipulator() override;

    // Binds the engine to the index-th manipulator rule of the current settings; false without
    // settings or without that rule.
    bool Initialize(uint16 index);

    void rescan() override;
    void manipulatingDone(const entry_ref* ref, const char* attribute, const char* value) override;
    void manipulatingFailed(const entry_ref* ref) override;

protected:
    void groupHandled() override;

private:
    EnginePanel panel;
    // Set by Initialize before the configuration is handed to the engine, whose thread reads it.
    const mManipulator::Configuration* rule;
};
