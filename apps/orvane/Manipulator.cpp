// Manipulator: the manipulator's configuration, lines and counter.
#include "Manipulator.h"

#include <cstdio>

#include "BEntry.h"
#include "BPath.h"
#include "Logger.h"
#include "Settings.h"

// Runs one attribute-setting rule and reports on it. Initialize has the panel fetch the rule and
// passes it to the engine; rescan then lets the panel run the engine's own rescan between two
// lines. The engine's hooks report back here for each file and group.
Manipulator::Manipulator() : panel("Manipulator", "MessagesManipulated"), rule(NULL) {}

Manipulator::~Manipulator() {}

bool Manipulator::Initialize(uint16 index) {
    rule = panel.bind<mManipulator::Configuration>(
        [&](Settings* settings) { return settings->GetManipulatorConfiguration(index); });
    return rule != NULL && SetConfiguration(rule);
}

void Manipulator::rescan() {
    // Only a configured engine rescans.
    if (rule == NULL) {
        // The start line below reads the rule's fields, so an engine without a rule has to leave
        // here; it runs the base rescan without the panel.
        mManipulator::rescan();
        return;
    }
    std::string start = "Setting attribute \"" + rule->attribute + "\" to \"" + rule->value +
                        "\" for \"" + rule->query + "\"...\n";
    panel.runRescan(start, "Setting attribute is done\n", [this] { mManipulator::rescan(); });
}

void Manipulator::manipulatingDone(const entry_ref* ref, const char* attribute, const char* value) {
    if (!panel.counted())
        return;
    BEntry entry(ref, false);
    BPath path;
    // A path that cannot be resolved becomes an empty string, so the console and log lines still
    // appear.
    const char* name = entry.GetPath(&path) == B_OK && path.Path() != NULL ? path.Path() : "";
    printf("Set attribute \"%s\" to \"%s\" for %s\n", attribute, value, name);
    panel.getLogger()->LogMessage("ManipulateOK", "\"%s\", \"%s\" -> \"%s\"", name, attribute,
                                  value);
}

void Manipulator::manipulatingFailed(const entry_ref*) {
    fputs("Bogus entry, attribute not set.\n", stderr);
}

void Manipulator::groupHandled() {
    panel.showCount();
}
