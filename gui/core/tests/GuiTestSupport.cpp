// Fixtures of the GUI core's tests.
#include "GuiTestSupport.h"

#include <cstdio>
#include <unistd.h>

#include "BMessageFilter.h"
#include "BWindow.h"
#include "fEventCodes.h"

namespace gui_testing {

namespace {

constexpr uint32 kSyncCode = 'tSYN';

// The messages but the sync markers.
std::vector<BMessage> withoutMarkers(const std::vector<BMessage>& messages) {
    std::vector<BMessage> result;
    for (const BMessage& message : messages) {
        if (message.what != kSyncCode)
            result.push_back(message);
    }
    return result;
}

std::string pointText(const fPoint& point) {
    char text[64];
    snprintf(text, sizeof text, "(%g,%g)", point.x, point.y);
    return text;
}

} // namespace

std::string codeText(uint32 code) {
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
            static_cast<char>(code >> 8), static_cast<char>(code)};
}

// --- ProbeObject ---

ProbeObject::ProbeObject(const char* name, fPoint minimum, fPoint preferred, fPoint maximum)
    : fObject(name), minimumContent(minimum), preferredContent(preferred), maximumContent(maximum) {
    recalculateSizeLimits();
    setSize(getPreferredSize());
}

void ProbeObject::setContentSizes(fPoint minimum, fPoint preferred, fPoint maximum) {
    minimumContent = minimum;
    preferredContent = preferred;
    maximumContent = maximum;
    updateIfNeeded();
}

void ProbeObject::note(const std::string& entry) {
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
    return false;
}

bool ProbeObject::setFocus(bool focus) {
    note(focus ? "focus on" : "focus off");
    return fObject::setFocus(focus);
}

void ProbeObject::messageReceived(unsigned long code, BMessage* message) {
    note("received " + codeText(static_cast<uint32>(code)));
    std::lock_guard<std::mutex> lock(mutex);
    received = message != nullptr ? *message : BMessage(static_cast<uint32>(code));
}

void ProbeObject::drawObject(const fRegion& region, bool remember) {
    if (!preDrawObject(region, remember))
        return;
    fRectangle inner = getObjectFrame();
    inner.insetBy(getHorizontalBorder(), getVerticalBorder());
    getDrawingContext()->setFrontColor(getTextColor());
    getDrawingContext()->fillRectangle(inner, fDrawingContext::FrontPattern);
    postDrawObject();
}

std::vector<std::string> ProbeObject::log() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

void ProbeObject::clearLog() {
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
}

size_t ProbeObject::countReceived(uint32 code) const {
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
    entries.push_back(on ? "default on" : "default off");
}

bool ProbeButton::keyDown(const char* bytes, long) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::string("keyDown ") + bytes);
    return false;
}

bool ProbeButton::keyUp(const char* bytes, long) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(std::string("keyUp ") + bytes);
    return false;
}

void ProbeButton::drawObject(const fRegion& region, bool remember) {
    if (preDrawObject(region, remember))
        postDrawObject();
}

std::vector<std::string> ProbeButton::log() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
}

// --- ProbeMenu ---

ProbeMenu::ProbeMenu(const char* name) : fMenu(name) {}

void ProbeMenu::setSize(const fPoint& size) {
    fMenu::setSize(size);
    if (fObject* child = getObject(0)) {
        fPoint border(getHorizontalBorder(), getVerticalBorder());
        child->setSize(getSize() - border * 2);
        child->setPosition(getPosition() + border);
    }
}

bool ProbeMenu::hideMenu() {
    hidden++;
    return true;
}

bool ProbeMenu::dispatchMessage(unsigned long code, BMessage* message) {
    {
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
    if (destroyed != nullptr)
        (*destroyed)++;
}

filter_result RecordingWindow::MessageReceived(BMessage* message) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(*message);
    return B_DISPATCH_MESSAGE;
}

void RecordingWindow::handleMouseEvents(BMessage* sample) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        sampleCount++;
    }
    fWindow::handleMouseEvents(sample);
}

std::vector<BMessage> RecordingWindow::received() const {
    std::lock_guard<std::mutex> lock(mutex);
    return withoutMarkers(messages);
}

size_t RecordingWindow::samples() const {
    std::lock_guard<std::mutex> lock(mutex);
    return sampleCount;
}

// --- RecordingContext ---

void RecordingContext::record(const std::string& kind, const fRectangle& rectangle,
                              uint64 pattern) {
    calls.push_back({kind, rectangle, getFrontColor(), getBackgroundColor(), pattern, depth});
}

void RecordingContext::dragMessage(BMessage*, const fRectangle& rectangle) {
    record("dragMessage", rectangle);
}

void RecordingContext::dragMessage(BMessage*, fImage*, const fPoint&) {
    record("dragMessage", fRectangle());
}

void RecordingContext::dragMessage(BMessage*, fImage*, DrawingMode, const fPoint&) {
    record("dragMessage", fRectangle());
}

void RecordingContext::drawLine(const fPoint& from, const fPoint& to, uint64 pattern) {
    record("drawLine", fRectangle(from, to), pattern);
}

void RecordingContext::drawLine(const fPoint& to, uint64 pattern) {
    record("drawLine", fRectangle(to, to), pattern);
}

void RecordingContext::drawArc(const fRectangle& rectangle, double, double, uint64 pattern) {
    record("drawArc", rectangle, pattern);
}

void RecordingContext::drawArc(const fPoint&, double, double, double, double, uint64 pattern) {
    record("drawArc", fRectangle(), pattern);
}

void RecordingContext::fillArc(const fRectangle& rectangle, double, double, uint64 pattern) {
    record("fillArc", rectangle, pattern);
}

void RecordingContext::fillArc(const fPoint&, double, double, double, double, uint64 pattern) {
    record("fillArc", fRectangle(), pattern);
}

void RecordingContext::drawEllipse(const fRectangle& rectangle, uint64 pattern) {
    record("drawEllipse", rectangle, pattern);
}

void RecordingContext::drawEllipse(const fPoint&, double, double, uint64 pattern) {
    record("drawEllipse", fRectangle(), pattern);
}

void RecordingContext::fillEllipse(const fRectangle& rectangle, uint64 pattern) {
    record("fillEllipse", rectangle, pattern);
}

void RecordingContext::fillEllipse(const fPoint&, double, double, uint64 pattern) {
    record("fillEllipse", fRectangle(), pattern);
}

void RecordingContext::drawRectangle(const fRectangle& rectangle, uint64 pattern) {
    record("drawRectangle", rectangle, pattern);
}

void RecordingContext::fillRectangle(const fRectangle& rectangle, uint64 pattern) {
    record("fillRectangle", rectangle, pattern);
}

void RecordingContext::invertRectangle(const fRectangle& rectangle) {
    record("invertRectangle", rectangle);
}

void RecordingContext::fillRegion(const fRegion& region, uint64 pattern) {
    record("fillRegion", fRectangle(region.getBeRegion().Frame()), pattern);
}

void RecordingContext::drawImage(const fImage*, bool) {
    record("drawImage", fRectangle());
}

void RecordingContext::drawImage(const fImage*, const fPoint& point, bool) {
    record("drawImage", fRectangle(point, point));
}

void RecordingContext::drawText(const char*) {
    record("drawText", fRectangle());
}

void RecordingContext::drawText(const char*, long) {
    record("drawText", fRectangle());
}

void RecordingContext::drawText(const char*, const fPoint& point) {
    record("drawText", fRectangle(point, point));
}

void RecordingContext::drawText(const char*, long, const fPoint& point) {
    record("drawText", fRectangle(point, point));
}

void RecordingContext::drawCharacter(char) {
    record("drawCharacter", fRectangle());
}

void RecordingContext::drawCharacter(char, const fPoint& point) {
    record("drawCharacter", fRectangle(point, point));
}

void RecordingContext::setClippingRegion(const fRegion& region) {
    fDrawingContext::setClippingRegion(region);
    record("setClippingRegion", fRectangle(region.getBeRegion().Frame()));
}

bool RecordingContext::beginDrawing(const fRegion& region) {
    passRegions.push_back(fRectangle(region.getBeRegion().Frame()));
    if (!answer)
        return false;
    depth++;
    return true;
}

void RecordingContext::endDrawing() {
    depth--;
    ends++;
}

void RecordingContext::forceRedraw(const fRectangle& rectangle) {
    record("forceRedraw", rectangle);
}

void RecordingContext::syncContext() {
    record("syncContext", fRectangle());
}

std::vector<RecordingContext::Call> RecordingContext::callsOf(const std::string& kind) const {
    std::vector<Call> found;
    for (const Call& call : calls) {
        if (call.kind == kind)
            found.push_back(call);
    }
    return found;
}

// --- CapturingFilter ---

bool CapturingFilter::filterMessage(BMessage* message) {
    if (message == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(*message);
    return false;
}

std::vector<BMessage> CapturingFilter::captured() const {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
}

// --- TestApplication ---

std::string TestApplication::uniqueSignature() {
    return "application/x-vnd.Kessaly-gui-test-" + std::to_string(getpid());
}

TestApplication::TestApplication() : fApplication(uniqueSignature().c_str()) {
    // The constructing thread holds the lock; the loop starts once it is free.
    Unlock();
    loop = std::thread([this] { Run(); });
}

TestApplication::~TestApplication() {
    if (Lock())
        Quit();
    loop.join();
}

void TestApplication::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what == B_QUIT_REQUESTED) {
        // Counted, not obeyed: the test ends the loop itself.
        quitRequests++;
        return;
    }
    if (message->what == fEvents::MouseSample) {
        std::lock_guard<std::mutex> lock(mutex);
        samples.push_back(*message);
    }
    if (message->what == kSyncCode) {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(*message);
        changed.notify_all();
        return;
    }
    fApplication::DispatchMessage(message, handler);
}

void TestApplication::MessageReceived(BMessage* message) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(*message);
    changed.notify_all();
}

std::vector<BMessage> TestApplication::mouseSamples() const {
    std::lock_guard<std::mutex> lock(mutex);
    return samples;
}

std::vector<BMessage> TestApplication::received() const {
    std::lock_guard<std::mutex> lock(mutex);
    return withoutMarkers(messages);
}

bool TestApplication::waitForReceived(uint32 what, BMessage* found) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::microseconds(kLongWait), [&] {
        for (const BMessage& message : messages) {
            if (message.what == what) {
                if (found != nullptr)
                    *found = message;
                return true;
            }
        }
        return false;
    });
}

void TestApplication::sync() {
    BMessage marker(kSyncCode);
    int64 serial = system_time();
    marker.AddInt64("serial", serial);
    PostMessage(&marker);
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::microseconds(kLongWait), [&] {
        for (const BMessage& message : messages) {
            int64 seen;
            if (message.what == kSyncCode && message.FindInt64("serial", &seen) == B_OK &&
                seen == serial)
                return true;
        }
        return false;
    });
}

// --- ApplicationTest ---

ApplicationTest::ApplicationTest() : application(std::make_unique<TestApplication>()) {}

ApplicationTest::~ApplicationTest() {
    application.reset();
}

// --- Windows ---

fWindow* showWindowWith(fObject* child, const char* title, fWindow* window) {
    if (window == nullptr)
        window = new fWindow;
    if (title != nullptr)
        window->setWindowTitle(title);
    window->setObject(child);
    window->showWindow();
    BWindow* platformWindow = window->getWindow();
    waitUntil([&] { return platformWindow->countDrawingPasses() > 0; });
    return window;
}

void syncWindow(fWindow* window) {
    class Marker : public BMessageFilter {
    public:
        Marker() : BMessageFilter(kSyncCode) {}
        filter_result Filter(BMessage*, BHandler**) override {
            seen = true;
            return B_SKIP_MESSAGE;
        }
        std::atomic<bool> seen{false};
    };
    BWindow* platformWindow = window->getWindow();
    auto* marker = new Marker;
    platformWindow->AddCommonFilter(marker);
    platformWindow->PostMessage(kSyncCode);
    waitUntil([&] { return marker->seen.load(); });
    platformWindow->RemoveCommonFilter(marker);
    delete marker;
}

void closeWindow(fWindow* window) {
    BWindow* platformWindow = window->getWindow();
    if (platformWindow->Lock())
        platformWindow->Quit();
}

} // namespace gui_testing
