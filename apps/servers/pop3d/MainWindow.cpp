// pop3d's status window.
#include "MainWindow.h"

#include <cassert>

#include "BMessage.h"
#include "Logger.h"
#include "fGauge.h"

namespace {

// Keeps a gauge of mail sent against mail waiting over all open sessions. serverEvent passes each
// session event to its handler, which updates the connection's Session record and, where bytes
// count, the two window totals. What a session adds to the totals is also held in its record, so
// sessionStopped can subtract exactly that share. Handlers that change a total call showGauge
// afterwards.
constexpr long gaugeStartTotal = 100;
// The largest total the gauge is handed.
constexpr uint64 largestGaugeTotal = uint64(1) << 24;

uint64 readSize(const BMessage* event, const char* name) {
    int64 value = 0;
    event->FindInt64(name, &value);
    return static_cast<uint64>(value);
}

} // namespace

MainWindow::MainWindow() : gauge(new fGauge(gaugeStartTotal)) {
    build("S", {{"Receiving", gauge}});
}

std::unique_ptr<sStatusWindow::PendingConnection> MainWindow::makeRecord(uint64 id) const {
    return std::make_unique<Session>(id);
}

bool MainWindow::serverEvent(uint32 code, PendingConnection* record, const BMessage* event) {
    // False leaves the code unhandled here, as for the shared codes and a failed login.
    if (code < Logger::sessionStartedCode || code > Logger::mailSendStoppedCode)
        return false;
    // Without a record there is no share to update, yet the event still counts as handled.
    if (record == nullptr)
        return true;
    Session& session = sessionOf(*record);
    switch (code) {
    case Logger::sessionStartedCode:
        sessionStarted(session, event);
        break;
    case Logger::sessionStoppedCode:
        sessionStopped(session);
        break;
    case Logger::mailSendStartedCode:
        mailSendStarted(session, event);
        break;
    case Logger::mailSendPendingCode:
        mailSendPending(session, event);
        break;
    case Logger::mailSendStoppedCode:
        mailSendStopped(session);
        break;
    }
    return true;
}

// After a normal end both figures are already zero, so nothing is subtracted twice.
void MainWindow::connectionGoing(PendingConnection& record) {
    Session& session = sessionOf(record);
    if (session.sessionSize == 0 && session.sessionSent == 0)
        return;
    sessionStopped(session);
}

MainWindow::Session& MainWindow::sessionOf(PendingConnection& record) {
    // The unchecked cast below relies on makeRecord creating nothing but Session objects; the
    // assert tests that only in builds without NDEBUG.
    assert(dynamic_cast<Session*>(&record) != nullptr);
    return static_cast<Session&>(record);
}

void MainWindow::sessionStarted(Session& session, const BMessage* event) {
    session.sessionSize = readSize(event, "Size");
    totalSize += session.sessionSize;
    showGauge();
    darkenLamp(AcceptedLamp, session.acceptedLit);
}

void MainWindow::sessionStopped(Session& session) {
    // With totals of 1000 and 300, a session holding 400 and 100 leaves 600 and 200.
    totalSize -= session.sessionSize;
    totalSent -= session.sessionSent;
    session.sessionSize = session.sessionSent = session.mailSize = session.mailSent = 0;
    showGauge();
}

void MainWindow::mailSendStarted(Session& session, const BMessage* event) {
    session.mailSize = readSize(event, "Size");
    session.mailSent = 0;
    lightLamp(TransferLamp, session.transferLit);
}

void MainWindow::mailSendPending(Session& session, const BMessage* event) {
    const uint64 sent = readSize(event, "Sent");
    // The event carries a running total for the message, so only the increase is added: 250 after
    // 100 adds 150.
    addSent(session, sent - session.mailSent);
    session.mailSent = sent;
    showGauge();
}

void MainWindow::mailSendStopped(Session& session) {
    // Adds whatever the progress events didn't cover, so a 500-byte message with none of them
    // still counts as 500.
    addSent(session, session.mailSize - session.mailSent);
    session.mailSize = session.mailSent = 0;
    showGauge();
    darkenLamp(TransferLamp, session.transferLit);
    countMail();
}

void MainWindow::addSent(Session& session, uint64 bytes) {
    session.sessionSent += bytes;
    totalSent += bytes;
}

void MainWindow::showGauge() {
    int shift = 0;
    // Totals of 2^26 and 2^25 need a shift of 2 and reach the gauge as 2^24 and 2^23. Sharing one
    // shift keeps their ratio, apart from rounding.
    while ((totalSize >> shift) > largestGaugeTotal || (totalSent >> shift) > largestGaugeTotal)
        shift++;
    gauge->setValues(static_cast<long>(totalSent >> shift), static_cast<long>(totalSize >> shift));
}
