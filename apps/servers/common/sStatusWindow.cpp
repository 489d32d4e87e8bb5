// sStatusWindow: the columns every server shows and the connection events 0 to 3.
#include "sStatusWindow.h"

#include <algorithm>
#include <cassert>

#include "BMessage.h"
#include "fHorizontalGroup.h"
#include "fString.h"
#include "fVerticalGroup.h"
#include "fVornLED.h"
#include "sLogger.h"

namespace {

// The window's offset from where a new window opens.
const fPoint windowOffset(50, 60);

fString* centred(fString* text) {
    text->setHorizontalAlignment(fObject::AlignHorizontalCenter);
    return text;
}

} // namespace

// The widgets exist before build, so a derived constructor can already reach them; until build
// places them, the destructor has to free them.
sStatusWindow::sStatusWindow() {
    lamps[IncomingLamp] = new fVornLED(fLED::Blue);
    lamps[AcceptedLamp] = new fVornLED(fLED::Green);
    lamps[DeniedLamp] = new fVornLED(fLED::Red);
    lamps[TransferLamp] = new fVornLED(fLED::Green);
    for (fString*& counter : counters)
        counter = centred(new fString(0L));
}

sStatusWindow::~sStatusWindow() {
    records.clear();
    // Widgets never placed in the tree are still ours.
    if (!built) {
        for (fVornLED* lamp : lamps)
            delete lamp;
        for (fString* counter : counters)
            delete counter;
    }
}

void sStatusWindow::build(const char* transferCaption, const std::vector<Column>& extra) {
    // A second build would put the same lamps and counters into a second tree, leaving two owners
    // for each widget.
    assert(!built);
    std::vector<Column> columns = {
        {"I", lamps[IncomingLamp]},       {"A", lamps[AcceptedLamp]},
        {"D", lamps[DeniedLamp]},         {transferCaption, lamps[TransferLamp]},
        {"Done", counters[DoneCounter]},  {"Pending", counters[PendingCounter]},
        {"Mails", counters[MailsCounter]}};
    columns.insert(columns.end(), extra.begin(), extra.end());
    auto* row = new fHorizontalGroup;
    row->setWeights(0);
    for (const Column& column : columns) {
        auto* group = new fVerticalGroup;
        group->addObject(centred(new fString(column.caption)));
        group->addObject(column.widget);
        group->setWeights(0);
        row->addObject(group);
    }
    // Every lamp and counter now sits in a group, so the destructor must leave them to the tree
    // from here on; deleting them there as well would free them twice.
    built = true;
    for (int counter = 0; counter < kCounters; counter++)
        showCounter(static_cast<Counter>(counter), 0);
    setObject(row);
    moveWindowBy(windowOffset);
    showWindow();
}

filter_result sStatusWindow::MessageReceived(BMessage* message) {
    int64 id = 0;
    message->FindInt64("ID", &id);
    // The message carries the ID as a signed number; the cast restores the upper half of the
    // range, so a stored -1 is again 18446744073709551615.
    const uint64 connection = static_cast<uint64>(id);
    // Handled ahead of the lookup because this event creates the record, while the later ones need
    // one that exists.
    if (message->what == sLogger::connectionIncomingCode) {
        connectionIncoming(connection);
        return B_SKIP_MESSAGE;
    }
    PendingConnection* record = findRecord(connection);
    switch (message->what) {
    case sLogger::connectionAcceptedCode:
        if (record != nullptr)
            connectionAccepted(*record);
        return B_SKIP_MESSAGE;
    case sLogger::connectionDeniedCode:
        if (record != nullptr)
            connectionDenied(*record);
        return B_SKIP_MESSAGE;
    case sLogger::connectionEndCode:
        if (record != nullptr)
            connectionEnd(*record);
        return B_SKIP_MESSAGE;
    default:
        // The record may be null here, so each server's handler has to check it before use.
        return serverEvent(message->what, record, message) ? B_SKIP_MESSAGE
                                                           : fWindow::MessageReceived(message);
    }
}

std::unique_ptr<sStatusWindow::PendingConnection> sStatusWindow::makeRecord(uint64 id) const {
    return std::make_unique<PendingConnection>(id);
}

void sStatusWindow::connectionGoing(PendingConnection&) {}

// A linear search from the oldest record. If an ID comes in twice, two records are kept, and
// events reach the older one until its end event removes it; only then is the newer one found.
sStatusWindow::PendingConnection* sStatusWindow::findRecord(uint64 id) const {
    for (const std::unique_ptr<PendingConnection>& record : records) {
        if (record->id == id)
            return record.get();
    }
    return nullptr;
}

// The flag belongs to one record and lets it add at most one activation to the shared lamp. If an
// accepted event came twice for a connection without this check, the lamp would count 2, and the
// single darkenLamp at the end would leave it lit.
void sStatusWindow::lightLamp(Lamp lamp, bool& flag) {
    if (flag)
        return;
    flag = true;
    lamps[lamp]->activate();
}

// Takes back only an activation this record made. A connection that was denied and never accepted
// therefore leaves lamp A alone at its end, and other connections keep it lit.
void sStatusWindow::darkenLamp(Lamp lamp, bool& flag) {
    if (!flag)
        return;
    flag = false;
    lamps[lamp]->deActivate();
}

void sStatusWindow::showCounter(Counter counter, uint64 value) {
    // The cut to 32 bits comes before the widening to long, so 4294967295 stays positive where
    // long has 64 bits, and 4294967296 shows as 0.
    counters[counter]->setValue(static_cast<long>(static_cast<uint32>(value)));
}

void sStatusWindow::countMail() {
    showCounter(MailsCounter, ++mails);
}

void sStatusWindow::connectionIncoming(uint64 id) {
    // The virtual makeRecord lets a server store its own derived record; the list holds it through
    // the base, whose virtual destructor frees it properly.
    std::unique_ptr<PendingConnection> record = makeRecord(id);
    lightLamp(IncomingLamp, record->incomingLit);
    showCounter(PendingCounter, ++pending);
    records.push_back(std::move(record));
}

void sStatusWindow::connectionAccepted(PendingConnection& record) {
    lightLamp(AcceptedLamp, record.acceptedLit);
    darkenLamp(IncomingLamp, record.incomingLit);
}

void sStatusWindow::connectionDenied(PendingConnection& record) {
    lightLamp(DeniedLamp, record.deniedLit);
    darkenLamp(IncomingLamp, record.incomingLit);
}

void sStatusWindow::connectionEnd(PendingConnection& record) {
    // This cannot fall below zero: each listed record added one when it came in, and it is removed
    // from the list below, so it is counted down once.
    showCounter(PendingCounter, --pending);
    showCounter(DoneCounter, ++done);
    darkenLamp(IncomingLamp, record.incomingLit);
    darkenLamp(AcceptedLamp, record.acceptedLit);
    darkenLamp(DeniedLamp, record.deniedLit);
    darkenLamp(TransferLamp, record.transferLit);
    // Must run before the erase, while the record and whatever a derived type keeps in it still
    // exist.
    connectionGoing(record);
    // Matched by address and not by ID, so that with a repeated ID exactly the record just settled
    // goes. The reference is dangling after the erase.
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const auto& listed) { return listed.get() == &record; });
    assert(found != records.end());
    records.erase(found);
}
