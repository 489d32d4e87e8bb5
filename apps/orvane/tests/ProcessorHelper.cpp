// A router process for the crash tests: runs a processor with the rule file given on the volume
// named by KESSALY_ROOT until it is killed. Prints "ready" once its first full rescan is done.
// Usage: orvane_processor_helper RULE-FILE
#include <cstdio>
#include <unistd.h>

#include "Settings.h"
#include "mProcessor.h"

namespace {

class AnnouncingProcessor : public mProcessor {
public:
    void rescan() override {
        mProcessor::rescan();
        if (!announced) {
            announced = true;
            printf("ready\n");
            fflush(stdout);
        }
    }

private:
    bool announced = false; // looper lock
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s rule-file\n", argv[0]);
        return 2;
    }
    Settings* settings = new Settings();
    settings->readSettings(argv[1]);
    AnnouncingProcessor* processor = new AnnouncingProcessor();
    processor->SetConfiguration(settings->GetProcessorConfiguration());
    for (;;)
        pause();
}
