// pop3d's status window: the shared columns with S for sending, and "Receiving", a gauge of how
// much of the mail of all open sessions has been sent.
#pragma once

#include "sStatusWindow.h"

class fGauge;

// Events 4 to 8 (Logger.h): 4 takes the session's mailbox size into the total and turns A off;
// 5 gives the session's size and sent bytes back; 6 turns S on for one message, 7 and 8 count
// its bytes as sent, and 8 turns S off and counts the mail. A connection that ends (3) without
// 5 gives its share back all the same, so one dropped client never skews the gauge. The gauge
// shows (total sent, total size), both halved as often as needed to bring the total within
// 2^24, which keeps the widget's percentage arithmetic in range; with no mail in open sessions
// it gets (0, 0), a full bar. Event 9 (a failed login) is not shown.
class MainWindow : public sStatusWindow {
public:
    // Builds the window and shows it.
    MainWindow();

    // For tests, with the platform window locked.
    const fGauge* getGauge() const { return gauge; }

protected:
    std::unique_ptr<PendingConnection> makeRecord(uint64 id) const override;
    bool serverEvent(uint32 code, PendingConnection* record, const BMessage* event) override;
    void connectionGoing(PendingConnection& record) override;

private:
    struct Session : PendingConnection {
        using PendingConnection::PendingConnection;
        uint64 sessionSize = 0;
        uint64 sessionSent = 0;
        uint64 mailSize = 0;
        uint64 mailSent = 0;
    };

    // Every record is made by makeRecord.
    static Session& sessionOf(PendingConnection& record);
    void sessionStarted(Session& session, const BMessage* event);
    void sessionStopped(Session& session);
    void mailSendStarted(Session& session, const BMessage* event);
    void mailSendPending(Session& session, const BMessage* event);
    void mailSendStopped(Session& session);
    // Takes sent bytes of the session into the totals.
    void addSent(Session& session, uint64 bytes);
    void showGauge();

    fGauge* gauge; // not owned: in the window's tree
    uint64 totalSize = 0;
    uint64 totalSent = 0;
};
