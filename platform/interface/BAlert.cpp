// The headless alert: one block of text on standard error.
#include "BAlert.h"

#include <algorithm>
#include <cstdio>

#include "Errors.h"

namespace {

// Formats an alert as one block of text and writes it to standard error, without opening a window
// or waiting. The constructor copies the strings and records which buttons were given; both forms
// of Go print through show and then delete the object, so the caller's pointer is dead once Go
// returns.
const char* typeName(alert_type type) {
    switch (type) {
    case B_IDEA_ALERT:
        return "idea";
    case B_WARNING_ALERT:
        return "warning";
    case B_STOP_ALERT:
        return "stop";
    case B_INFO_ALERT:
        return "info";
    default:
        return "alert";
    }
}

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width, alert_type type)
    : fTitle(title != nullptr ? title : ""),
      fText(text != nullptr ? text : ""), fHasButton{button0 != nullptr, button1 != nullptr,
                                                     button2 != nullptr},
      fType(type) {
    // Only a NULL pointer leaves a slot out; an empty label still counts as a button and prints as
    // "[]".
    const char* buttons[kMaxButtons] = {button0, button1, button2};
    for (int i = 0; i < kMaxButtons; i++)
        if (buttons[i] != nullptr)
            fButtons[i] = buttons[i];
}

BAlert::~BAlert() {}

int32 BAlert::CountButtons() const {
    return static_cast<int32>(std::count(fHasButton, fHasButton + kMaxButtons, true));
}

// "[title] (type)", the text, then the buttons in brackets, in one write so that alerts from
// several threads do not mix.
void BAlert::show() const {
    std::string block = "[" + fTitle + "] (" + typeName(fType) + ")\n" + fText + "\n";
    bool first = true;
    for (int i = 0; i < kMaxButtons; i++) {
        // Slots left out close up in the output: with only button0 "A" and button2 "C" given, the
        // line reads "[A] [C]".
        if (!fHasButton[i])
            continue;
        block += (first ? "[" : " [") + fButtons[i] + "]";
        first = false;
    }
    block += "\n";
    std::fwrite(block.data(), 1, block.size(), stderr);
    std::fflush(stderr);
}

int32 BAlert::Go() {
    show();
    // No member may be read after this, so the answer is a constant.
    delete this;
    return 0;
}

status_t BAlert::Go(BInvoker*) {
    show();
    delete this;
    return B_OK;
}
