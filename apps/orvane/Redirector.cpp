// Redirector: the redirector's configuration, lines and counter.
#include "Redirector.h"

#include <cstdio>

#include "Logger.h"
#include "Settings.h"

// Couples the redirecting engine for one rule to its panel. Initialize picks the rule by index,
// rescan wraps the engine's own pass, and the hooks turn the engine's progress into output.
Redirector::Redirector() : panel("Redirector", "MessagesRedirected") {}

Redirector::~Redirector() {}

bool Redirector::Initialize(uint16 index) {
    const mRedirector::Configuration* configuration = panel.bind<mRedirector::Configuration>(
        [&](Settings* settings) { return settings->GetRedirectorConfiguration(index); });
    // An index without a rule gives NULL, and the test keeps that from reaching SetConfiguration.
    return configuration != NULL && SetConfiguration(configuration);
}

void Redirector::rescan() {
    // The base class is named in the lambda because an unqualified call would come back to this
    // override.
    panel.runRescan("Redirecting messages...\n", "Redirecting messages is done.\n",
                    [this] { mRedirector::rescan(); });
}

void Redirector::redirectingDone(const entry_ref*, const char* path) {
    if (!panel.counted())
        return;
    printf("Redirected \"%s\"\n", path);
    panel.getLogger()->LogMessage("RedirectOK", "\"%s\"", path);
}

void Redirector::redirectingFailed(const entry_ref*) {
    fputs("Bogus entry, not redirected.\n", stderr);
}

void Redirector::redirectingTo(const entry_ref*, const char* path, const char* address) {
    printf("Redirecting \"%s\" to %s\n", path, address);
}

void Redirector::groupHandled() {
    panel.showCount();
}
