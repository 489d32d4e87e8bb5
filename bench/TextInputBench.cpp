// Pasting into the text input with the platform's own fonts: 1 MiB of text without newlines from
// the clipboard into an empty field of a shown headless window, from the paste command under
// the window's lock until Sync returns (the field repositions and redraws once, at the end).
// Beside it, the floor of the same run: copying the clipboard's bytes into a string.
// Usage: text_input_bench [samples]; samples defaults to 20. Medians and maxima, wall clock.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

#include "BClipboard.h"
#include "BMessage.h"
#include "BWindow.h"
#include "OS.h"
#include "ScratchFolder.h"
#include "TypeConstants.h"
#include "fApplication.h"
#include "fEventCodes.h"
#include "fTextInput.h"
#include "fWindow.h"

namespace {

constexpr size_t kPastedBytes = 1 << 20;
constexpr bigtime_t kPassWait = 50000;

std::string pastedText() {
    // Words of letters and blanks, and now and then a two-byte character.
    static const char* const words[] = {"message", "store ", "fetch", "r\xc3\xa9ponse ", "mail "};
    std::string text;
    for (size_t index = 0; text.size() < kPastedBytes; index++)
        text += words[index % 5];
    text.resize(kPastedBytes);
    while ((static_cast<unsigned char>(text.back()) & 0xc0) == 0x80 ||
           static_cast<unsigned char>(text.back()) >= 0xc0)
        text.pop_back();
    return text;
}

void report(const char* what, std::vector<double> milliseconds, const char* target) {
    std::sort(milliseconds.begin(), milliseconds.end());
    printf("%-58s median %8.2f ms  max %8.2f ms  (target %s)\n", what,
           milliseconds[milliseconds.size() / 2], milliseconds.back(), target);
}

} // namespace

int main(int argc, char** argv) {
    int samples = argc > 1 ? atoi(argv[1]) : 20;
    if (samples < 1)
        samples = 1;
    testing_support::ScratchVolume volume("kessaly-text-input-bench");
    std::string signature =
        "application/x-vnd.Kessaly-text-input-bench-" + std::to_string(getpid());
    auto* application = new fApplication(signature.c_str());
    const std::string text = pastedText();
    be_clipboard->Lock();
    be_clipboard->Clear();
    be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text.data(),
                                  static_cast<ssize_t>(text.size()));
    be_clipboard->Commit();
    be_clipboard->Unlock();

    auto* window = new fWindow;
    auto* field = new fTextInput("A field of some width for the text");
    window->setObject(field);
    window->showWindow();
    snooze(kPassWait);
    BWindow* platformWindow = window->getWindow();
    std::vector<double> pastes, floors, cpu;
    for (int sample = 0; sample < samples; sample++) {
        platformWindow->Lock();
        field->setText("");
        platformWindow->Unlock();
        bigtime_t start = system_time();
        timespec cpuStart{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        platformWindow->Lock();
        field->messageReceived(fEvents::Paste, nullptr);
        timespec cpuEnd{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        cpu.push_back(static_cast<double>(cpuEnd.tv_sec - cpuStart.tv_sec) * 1000 +
                      static_cast<double>(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e6);
        platformWindow->Unlock();
        platformWindow->Sync();
        pastes.push_back(static_cast<double>(system_time() - start) / 1000);
        if (strlen(field->getText()) != text.size()) {
            fprintf(stderr, "text_input_bench: %zu bytes pasted of %zu\n", strlen(field->getText()),
                    text.size());
            return 1;
        }
        // The floor: the clipboard's bytes into a string.
        start = system_time();
        be_clipboard->Lock();
        const void* data = nullptr;
        ssize_t size = 0;
        be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size);
        std::string copy(static_cast<const char*>(data), static_cast<size_t>(size));
        be_clipboard->Unlock();
        floors.push_back(static_cast<double>(system_time() - start) / 1000);
        if (copy.size() != text.size())
            return 1;
    }
    printf("pasting %zu bytes without newlines into an empty field, %d samples\n", text.size(),
           samples);
    report("paste, one reposition and redraw, until Sync", pastes, "< 250 ms");
    report("  the paste's own processor time, for the machine's load", cpu, "-");
    report("floor: the clipboard's bytes copied into a string", floors, "-");
    platformWindow->Lock();
    platformWindow->Quit();
    delete application;
    return 0;
}
