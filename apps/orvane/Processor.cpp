// Processor: the processor's configuration, lines and counter.
#include "Processor.h"

#include <cstdio>

#include "Logger.h"
#include "Settings.h"

// Couples the message-processing engine to its panel. Initialize gets the configuration through
// the panel and gives it to the engine, whose hooks then print, log and refresh the count.
Processor::Processor() : panel("Processor", "ProcessedMessages") {}

Processor::~Processor() {}

bool Processor::Initialize() {
    const mProcessor::Configuration* configuration = panel.bind<mProcessor::Configuration>(
        [&](Settings* settings) { return settings->GetProcessorConfiguration(); });
    return configuration != NULL && SetConfiguration(configuration);
}

void Processor::rescan() {
    // The lambda names mProcessor::rescan explicitly; a plain rescan() would call this override
    // again and never end.
    panel.runRescan("Processing new messages...\n", "Processing new messages is done.\n",
                    [this] { mProcessor::rescan(); });
}

void Processor::processingDone(const entry_ref*, const char* path) {
    // A false answer skips both the console line and the log line, so the two stay in step.
    if (!panel.counted())
        return;
    printf("Processed \"%s\"\n", path);
    panel.getLogger()->LogMessage("ProcessOK", "\"%s\"", path);
}

void Processor::processingFailed(const entry_ref*) {
    fputs("Bogus entry, not processed.\n", stderr);
}

void Processor::addingToTarget(const entry_ref*, const char* path, const char* target) {
    printf("Adding \"%s\" to target \"%s\"\n", path, target);
}

void Processor::groupHandled() {
    panel.showCount();
}
