// smtpd's status window.
#include "MainWindow.h"

#include "Logger.h"

MainWindow::MainWindow() {
    build("R", {});
}

bool MainWindow::serverEvent(uint32 code, PendingConnection* record, const BMessage*) {
    // False leaves the code unclaimed by this class.
    if (code != Logger::mailReceiveStartedCode && code != Logger::mailReceiveStoppedCode)
        return false;
    // Without a record there are no lamps to switch, yet the event counts as handled; a stop event
    // then adds no mail either.
    if (record == nullptr)
        return true;
    if (code == Logger::mailReceiveStartedCode) {
        darkenLamp(AcceptedLamp, record->acceptedLit);
        lightLamp(TransferLamp, record->transferLit);
    } else {
        darkenLamp(TransferLamp, record->transferLit);
        countMail();
    }
    return true;
}
