// smtpd's status window: the shared columns with R for receiving.
#pragma once

#include "sStatusWindow.h"

// Events 4 and 5 (Logger.h): 4 turns A off at a connection's first DATA transfer and R on while
// it lasts; 5 turns R off and counts the mail, completed or failed.
class MainWindow : public sStatusWindow {
public:
    // Builds the window and shows it.
    MainWindow();

protected:
    bool serverEvent(uint32 code, PendingConnection* record, const BMessage* event) override;
};
