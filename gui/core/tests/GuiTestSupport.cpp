// Fixtures of the GUI core's tests.
#include "GuiTestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "BMessageFilter.h"
#include "BRoster.h"
#include "BWindow.h"
#include "fEventCodes.h"

namespace gui_testing {

namespace {

// The messages but the sync markers.
std::vector<BMessage> withoutMarkers(const std::vector<BMessage>& messages) {
    std::vector<BMessage> result;
    for (const BMessage& message : messages) {
        // Markers are dropped and the other messages keep their order of arrival.
        if (message.what != kSyncMarker)
            result.push_back(message);
    }
    return result;
}

std::string pointText(const fPoint& point) {
    char text[64];
    // %g drops trailing zeros, so x 20 and y 30.5 give "(20,30.5)"; expected log entries must be
    // spelled that way.
    snprintf(text, sizeof text, "(%g,%g)", point.x, point.y);
    return text;
}

} // namespace

std::string codeText(uint32 code) {
    // The highest byte comes first: 'fRCV' is 0x66524356 and gives "fRCV". The result has four
    // characters even when some bytes are zero.
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
            static_cast<char>(code >> 8), static_cast<char>(code)};
}

// --- ProbeObject ---

ProbeObject::ProbeObject(const char* name, fPoint minimum, fPoint preferred, fPoint maximum)
    : fObject(name), minimumContent(minimum), preferredContent(preferred), maximumContent(maximum) {
    // The initializer list has stored the content sizes by now; the limits are worked out from
    // them before the preferred size is read as the starting size.
    recalculateSizeLimits();
    setSize(getPreferredSize());
}

void ProbeObject::setContentSizes(fPoint minimum, fPoint preferred, fPoint maximum) {
    minimumContent = minimum;
    preferredContent = preferred;
    maximumContent = maximum;
    // Called once all three sizes are in place, so no layout sees a mix of old and new limits.
    updateIfNeeded();
}

void ProbeObject::note(const std::string& entry) {
    // The mutex is not recursive, so a caller must not hold it when calling note().
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(entry);
}

bool ProbeObject::keyDown(const char* bytes, long) {
    note(std::string("keyDown ") + bytes);
    return keyAnswer;
}

bool ProbeObject::keyUp(const char* bytes, long) {
    note(std::string("keyUp ") + bytes);
    return keyAnswer;
}

bool ProbeObject::mouseDown(long button, const fPoint& where, long clicks) {
    // Button 1 pressed once at x 20, y 30 is logged as "mouseDown 1 (20,30) 1".
    note("mouseDown " + std::to_string(button) + " " + pointText(where) + " " +
         std::to_string(clicks));
    return mouseAnswer;
}

bool ProbeObject::mouseUp(long button, const fPoint& where, long clicks) {
    note("mouseUp " + std::to_string(button) + " " + pointText(where) + " " +
         std::to_string(clicks));
    return mouseAnswer;
}

void ProbeObject::mouseEntered(const fPoint&) {
    note("entered");
}

void ProbeObject::mouseWithin(const fPoint&) {
    note("within");
}

void ProbeObject::mouseExited(const fPoint&) {
    note("exited");
}

bool ProbeObject::messageDropped(BMessage*) {
    note("dropped");
    // A drop is logged but reported as not taken, whatever mouseAnswer says.
    return false;
}

bool ProbeObject::setFocus(bool focus) {
    // Logged before the base class acts, so entries caused by the focus change follow this one.
    note(focus ? "focus on" : "focus off");
    return fObject::setFocus(focus);
}

void ProbeObject::messageReceived(unsigned long code, BMessage* message) {
    // This must come before the lock below, because note() takes the same mutex and would deadlock
    // under it.
    note("received " + codeText(static_cast<uint32>(code)));
    std::lock_guard<std::mutex> lock(mutex);
    // A copy is kept, since the test reads it later from its own thread. A null message becomes an
    // empty one carrying the code, so lastReceived().what is right either way.
    received = message != nullptr ? *message : BMessage(static_cast<uint32>(code));
}

void ProbeObject::drawObject(const fRegion& region, bool remember) {
    // When preDrawObject() declines, postDrawObject() is skipped too; the two calls belong
    // together.
    if (!preDrawObject(region, remember))
        return;
    fRectangle inner = getObjectFrame();
    // Only the area inside the border is filled, in the text colour, so a pixel read there shows
    // that this object has drawn.
    inner.insetBy(getHorizontalBorder(), getVerticalBorder());
    getDrawingContext()->setFrontColor(getTextColor());
    getDrawingContext()->fillRectangle(inner, fDrawingContext::FrontPattern);
    postDrawObject();
}

std::vector<std::string> ProbeObject::log() const {
    std::lock_guard<std::mutex> lock(mutex);
    // The caller gets a copy made under the lock, which later events do not change.
    return entries;
}

void ProbeObject::clearLog() {
    std::lock_guard<std::mutex> lock(mutex);
    // Only the entries go: countReceived() starts again from zero, while lastReceived() still
    // returns the earlier message.
    entries.clear();
}

size_t ProbeObject::countReceived(uint32 code) const {
    // This must match the text messageReceived() logs, as whole entries are compared.
    std::string wanted = "received " + codeText(code);
    std::lock_guard<std::mutex> lock(mutex);
    size_t count = 0;
    for (const std::string& entry : entries)
        count += entry == wanted ? 1 : 0;
    return count;
}

BMessage ProbeObject::lastReceived() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

// --- ProbeButton ---

ProbeButton::ProbeButton(const char* name) : fButton(name) {}

void ProbeButton::setDefaultButton(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    // The change is only recorded; fButton's own version is not called.
    entries.push_back(on ? "default on" : "default off");
}

bool ProbeButton::keyDown(const char* bytes, long) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::string("keyDown ") + bytes);
    // Keys are logged but reported as not taken.
    return false;
}

bool ProbeButton::keyUp(const char* bytes, long) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::string("keyUp ") + bytes);
    return false;
}

void ProbeButton::drawObject(const fRegion& region, bool remember) {
    // Completes the drawing protocol without painting anything of its own.
    if (preDrawObject(region, remember))
        postDrawObject();
}

std::vector<std::string> ProbeButton::log() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

// --- ProbeMenu ---

ProbeMenu::ProbeMenu(const char* name) {
    setName(name);
}

void ProbeMenu::setSize(const fPoint& size) {
    // The base class goes first, because the child is laid out from getSize(), the size the menu
    // ended up with, and not from the argument. At 100 by 50 with borders of 2, the child gets 96
    // by 46, offset by (2,2).
    fMenu::setSize(size);
    if (fObject* child = getObject(0)) {
        fPoint border(getHorizontalBorder(), getVerticalBorder());
        child->setSize(getSize() - border * 2);
        child->setPosition(getPosition() + border);
    }
}

bool ProbeMenu::hideMenu() {
    hidden++;
    // Reports success without calling fMenu's version, so a test can count the requests.
    return true;
}

bool ProbeMenu::dispatchMessage(unsigned long code, BMessage* message) {
    {
        // The lock ends with this block, before the base class dispatches; a nested dispatch or a
        // call to codes() from there would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(static_cast<uint32>(code));
    }
    return fMenu::dispatchMessage(code, message);
}

std::vector<uint32> ProbeMenu::codes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
}

// --- ProbeGroup ---

bool ProbeGroup::dispatchMessage(unsigned long code, BMessage* message) {
    {
        // Recorded before dispatch, so a code is listed even if the group does not handle it; the
        // lock is released first, as in ProbeMenu.
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(static_cast<uint32>(code));
    }
    return fHorizontalGroup::dispatchMessage(code, message);
}

std::vector<uint32> ProbeGroup::codes() const {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
}

// --- RecordingWindow ---

RecordingWindow::~RecordingWindow() {
    // The counter belongs to the test and must outlive the window; null turns the counting off.
    if (destroyed != nullptr)
        (*destroyed)++;
}

filter_result RecordingWindow::MessageReceived(BMessage* message) {
    std::lock_guard<std::mutex> lock(mutex);
    // Sync markers are stored as well and filtered out in received().
    messages.push_back(*message);
    return B_DISPATCH_MESSAGE;
}

void RecordingWindow::handleMouseEvents(BMessage* sample) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Counted before the base class handles the sample, so a higher count does not yet mean
        // that its effects are visible.
        sampleCount++;
    }
    fWindow::handleMouseEvents(sample);
}

std::vector<BMessage> RecordingWindow::received() const {
    std::lock_guard<std::mutex> lock(mutex);
    // The filtered copy is built while the lock is still held, as the helper reads the live vector
    // by reference.
    return withoutMarkers(messages);
}

size_t RecordingWindow::samples() const {
    std::lock_guard<std::mutex> lock(mutex);
    return sampleCount;
}

// --- The route peer ---

RoutePeerEnvironment::RoutePeerEnvironment(const char* table, const char* signature,
                                           const std::string& log,
                                           std::vector<const char*> stoppedSignatures)
    : stopped(std::move(stoppedSignatures)) {
    // A peer inherits these variables when it starts, so this object must exist before the first
    // message that launches one.
    setenv("KESSALY_APP_TABLE", table, 1);
    setenv("KESSALY_ROUTE_PEER_SIGNATURE", signature, 1);
    setenv("KESSALY_ROUTE_PEER_LOG", log.c_str(), 1);
}

RoutePeerEnvironment::~RoutePeerEnvironment() {
    for (const char* signature : stopped) {
        team_id team = be_roster->TeamFor(signature);
        // Needed because kill() treats zero and negative ids as process groups; -1 would signal
        // every process it may reach.
        if (team > 0) {
            kill(team, SIGKILL);
            // Reaps a peer that is a child of this process, so it has ended before the next test
            // starts and leaves no zombie.
            waitpid(team, nullptr, 0);
        }
    }
    // The variables are removed, not restored to values they had before the constructor.
    unsetenv("KESSALY_APP_TABLE");
    unsetenv("KESSALY_ROUTE_PEER_SIGNATURE");
    unsetenv("KESSALY_ROUTE_PEER_LOG");
}

} // namespace gui_testing
