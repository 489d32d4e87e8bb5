// A message with up to three buttons. Headless it shows itself on standard error and ends at
// once, as if nobody pressed a button. It is not a window yet; it will become one when windows
// can be shown.
#pragma once

#include <string>

#include "SupportDefs.h"

class BInvoker;

enum button_width {
    B_WIDTH_AS_USUAL,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL,
};

enum alert_type {
    B_EMPTY_ALERT,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

// Create it with new: Go deletes it.
class BAlert {
public:
    // NULL texts count as empty; NULL buttons are left out. The button width has no meaning
    // headless and is ignored.
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    virtual ~BAlert();

    // Write the alert to standard error, then delete it. Never blocks. Go() answers the index
    // of the button taken as pressed, 0; Go(invoker) answers B_OK and sends nothing (invoker
    // may be NULL).
    int32 Go();
    status_t Go(BInvoker* invoker);

    const char* Title() const { return fTitle.c_str(); }
    const char* Text() const { return fText.c_str(); }
    alert_type Type() const { return fType; }
    int32 CountButtons() const;

private:
    void show() const;

    std::string fTitle;
    std::string fText;
    static constexpr int kMaxButtons = 3;

    std::string fButtons[kMaxButtons];
    bool fHasButton[kMaxButtons];
    alert_type fType;
};
