// Remover: the remover's configuration, lines and counter.
#include "Remover.h"

#include <cstdio>

#include "Logger.h"
#include "Settings.h"

// Couples the file-removing engine to its panel. Initialize hands over the configuration, rescan
// wraps the engine's own pass, and the hooks report each outcome.
Remover::Remover() : panel("Remover", "MessagesRemoved") {}

Remover::~Remover() {}

bool Remover::Initialize() {
    const mRemover::Configuration* configuration = panel.bind<mRemover::Configuration>(
        [&](Settings* settings) { return settings->GetRemoverConfiguration(); });
    return configuration != NULL && SetConfiguration(configuration);
}

void Remover::rescan() {
    // The base rescan is called by its qualified name, as the virtual call would recurse into this
    // method.
    panel.runRescan("Removing expired messages...\n", "Removing expired messages is done\n",
                    [this] { mRemover::rescan(); });
}

void Remover::removingDone(const entry_ref*, const char* path) {
    // This test comes first so that an uncounted file is neither printed nor logged.
    if (!panel.counted())
        return;
    printf("Removed %s\n", path);
    panel.getLogger()->LogMessage("RemoveOK", "\"%s\"", path);
}

void Remover::removingFailed(const entry_ref*) {
    fputs("Bogus entry, not removed.\n", stderr);
}

void Remover::groupHandled() {
    panel.showCount();
}
