// A server's status window: lamps I, A, D and the transfer lamp, the counters Done, Pending and
// Mails, and a record per open connection, changed only on the window's thread by the events
// the logger forwards. Each server's MainWindow adds its transfer events (and columns).
#pragma once

#include <memory>
#include <vector>

#include "SupportDefs.h"
#include "fWindow.h"

class BMessage;
class fString;
class fVornLED;

// Events 0 to 3 (sLogger.h): 0 opens a record (I on, Pending + 1); 1 and 2 turn I off and A or
// D on; 3 turns off every lamp the record holds, counts the connection done and drops the
// record. An event for an ID without a record changes nothing. Lamps count activations, so each
// is lit while any record holds it. Counters show their low 32 bits.
class sStatusWindow : public fWindow {
public:
    enum Lamp { IncomingLamp, AcceptedLamp, DeniedLamp, TransferLamp, kLamps };
    enum Counter { DoneCounter, PendingCounter, MailsCounter, kCounters };

    ~sStatusWindow() override;

    // Reads "ID" and hands the event to its handler; the server's events are consumed, every
    // other message goes on to the window's own handling.
    filter_result MessageReceived(BMessage* message) override;

    // For tests, with the platform window locked.
    const fVornLED* getLamp(Lamp lamp) const { return lamps[lamp]; }
    const fString* getCounter(Counter counter) const { return counters[counter]; }

protected:
    // One open connection: which lamps it holds lit. Servers that keep more per connection
    // derive from it.
    struct PendingConnection {
        explicit PendingConnection(uint64 id) : id(id) {}
        virtual ~PendingConnection() = default;
        const uint64 id;
        bool incomingLit = false;
        bool acceptedLit = false;
        bool deniedLit = false;
        bool transferLit = false; // sending in pop3d, receiving in smtpd
    };

    // A caption over the widget that shows it.
    struct Column {
        const char* caption;
        fObject* widget;
    };

    // The lamps (I blue, A green, D red, the transfer lamp green) and the counters, each
    // counter centred and showing 0. Nothing is shown until build.
    sStatusWindow();
    // Lays out the columns I, A, D, transferCaption, Done, Pending, Mails and then extra, each a
    // vertical group of its centred caption and widget, weights 0, in a horizontal group of
    // weights 0; sets the counters to 0, moves the window by (50, 60) and shows it.
    void build(const char* transferCaption, const std::vector<Column>& extra);

    // A new record for the ID; the base makes a PendingConnection.
    virtual std::unique_ptr<PendingConnection> makeRecord(uint64 id) const;
    // The server's events beyond 0 to 3, with the record of their ID (null when there is none);
    // false for a code that is not one of the server's.
    virtual bool serverEvent(uint32 code, PendingConnection* record, const BMessage* event) = 0;
    // Called by event 3 before the record goes: what the connection still holds of the
    // server's own figures is given back. The base has none.
    virtual void connectionGoing(PendingConnection& record);

    // The first record of the ID, or null.
    PendingConnection* findRecord(uint64 id) const;
    // Lamp on or off for the record, when its flag is not already so.
    void lightLamp(Lamp lamp, bool& flag);
    void darkenLamp(Lamp lamp, bool& flag);
    // Shows the counter's low 32 bits.
    void showCounter(Counter counter, uint64 value);
    void countMail();

private:
    void connectionIncoming(uint64 id);
    void connectionAccepted(PendingConnection& record);
    void connectionDenied(PendingConnection& record);
    void connectionEnd(PendingConnection& record);

    fVornLED* lamps[kLamps];      // not owned: the window's tree holds them once built
    fString* counters[kCounters]; // likewise
    uint64 pending = 0;
    uint64 done = 0;
    uint64 mails = 0;
    std::vector<std::unique_ptr<PendingConnection>> records; // in order of arrival
    bool built = false;
};
