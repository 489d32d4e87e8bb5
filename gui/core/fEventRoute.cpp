// Event routes: the route message, its filters, and finding and reaching its target.
#include "fEventRoute.h"

#include <cstdio>
#include <string>

#include "BMessage.h"
#include "BMessenger.h"
#include "BRoster.h"
#include "BWindow.h"
#include "fApplication.h"
#include "fEventCodes.h"
#include "fFactory.h"
#include "fMessageFilter.h"
#include "fScriptMethod.h"
#include "fWindow.h"
#include "fWindowRegistry.h"

namespace {

// Maps each script name and its parameter list to a handler; doMethod passes the table to
// dispatchScriptMethod. Most handlers go through the virtual setters, so a subclass that overrides
// one also sees the values set by scripts.
constexpr fScriptMethod<fEventRoute> routeMethods[] = {
    {"Event",
     {ScriptUnsignedLong},
     [](fEventRoute& route, const fScriptValues& values, fReturnValue&) {
         route.setEvent(values[0].natural);
     }},
    {"Action",
     {ScriptUnsignedLong},
     [](fEventRoute& route, const fScriptValues& values, fReturnValue&) {
         route.setAction(values[0].natural);
     }},
    {"TargetSignature",
     {ScriptString},
     [](fEventRoute& route, const fScriptValues& values, fReturnValue&) {
         route.setTargetSignature(values[0].text);
     }},
    {"TargetName",
     {ScriptString},
     [](fEventRoute& route, const fScriptValues& values, fReturnValue&) {
         route.setTargetName(values[0].text);
     }},
    {"SourceName",
     {ScriptString},
     [](fEventRoute& route, const fScriptValues& values, fReturnValue&) {
         route.setSourceName(values[0].text);
     }},
    // A template is a platform message, and there is no rule for making one from a text.
    {"TemplateMessage", {ScriptString}, [](fEventRoute&, const fScriptValues&, fReturnValue&) {}},
    {"MessageFilter",
     {ScriptObject<fMessageFilter>},
     [](fEventRoute& route, const fScriptValues& values, fReturnValue&) {
         // The cast checks nothing itself; it relies on the ScriptObject<fMessageFilter> parameter
         // declared above.
         route.adoptMessageFilter(static_cast<fMessageFilter*>(values[0].object));
     }},
    {"LaunchTarget",
     {ScriptBool},
     [](fEventRoute& route, const fScriptValues& values, fReturnValue&) {
         route.setLaunchTarget(values[0].flag);
     }},
};

// A field of the route: replaces one of the same name and type, else is added.
void putInt32(BMessage* message, const char* name, uint32 value) {
    // Replacing comes first because adding to an existing name appends a second value, and a
    // reader that takes the first would still get the old one, as when a message is routed twice.
    if (message->ReplaceInt32(name, static_cast<int32>(value)) != B_OK)
        message->AddInt32(name, static_cast<int32>(value));
}

void putString(BMessage* message, const char* name, const char* value) {
    if (message->ReplaceString(name, value) != B_OK)
        message->AddString(name, value);
}

void putPointer(BMessage* message, const char* name, const void* value) {
    if (message->ReplacePointer(name, value) != B_OK)
        message->AddPointer(name, value);
}

// Shifts out the bytes from the most significant down: 0x664e4f50 gives 0x66, 0x4e, 0x4f, 0x50,
// which is "fNOP". Each cast drops the bits above the low eight.
std::string codeText(uint32 code) {
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
            static_cast<char>(code >> 8), static_cast<char>(code)};
}

// The result points into text or at a literal, so it must be used while text lives. Passing a null
// to %s would be undefined.
const char* printable(const OptionalText& text) {
    return text ? text->c_str() : "(null)";
}

// The looper may have quit since it was found; the registry-checked post is safe.
status_t sendToLooper(BLooper* looper, BMessage& message) {
    status_t status;
    // The status says whether the looper could still be addressed; if not, nothing is sent. The
    // send then waits as long as the target's port is full, so the caller must not hold a lock
    // that the target needs to empty it.
    BMessenger messenger(nullptr, looper, &status);
    if (status != B_OK)
        return status;
    return messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT);
}

} // namespace

// The code is cut to 32 bits, the width of the message field. With the action left at None,
// addDefaultFields adds no "fAction".
fEventRoute::fEventRoute(unsigned long routeEvent)
    : event(static_cast<uint32>(routeEvent)), action(fEvents::None) {}

// Makes the prototype: the tag constructor sets the fields, then the factory is given this very
// object, which therefore has to stay alive.
fEventRoute::fEventRoute(fClassInfoDummy1) : fEventRoute(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fEventRoute::fEventRoute(fClassInfoDummy2 tag)
    : fClassInfo(tag), event(fEvents::None), action(fEvents::None) {}

fEventRoute::~fEventRoute() = default;

// Written by hand because the class has no constructor without arguments; the description file
// sets the real event afterwards.
fClassInfo* fEventRoute::createInstance() const {
    return new fEventRoute(fEvents::None);
}

fReturnValue fEventRoute::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(routeMethods, *this, name, arguments,
                                [&] { return fClassInfo::doMethod(name, arguments); });
}

// --- Fields ---

void fEventRoute::setEvent(unsigned long code) {
    event = static_cast<uint32>(code);
}

unsigned long fEventRoute::getEvent() const {
    return event;
}

void fEventRoute::setAction(unsigned long code) {
    action = static_cast<uint32>(code);
}

unsigned long fEventRoute::getAction() const {
    return action;
}

void fEventRoute::setTargetSignature(const char* signature) {
    targetSignature = copyOfText(signature);
}

// Points into the route's own copy, so the next setTargetSignature makes it stale. The same holds
// for the other text getters.
const char* fEventRoute::getTargetSignature() const {
    return textOf(targetSignature);
}

void fEventRoute::setTargetName(const char* name) {
    targetName = copyOfText(name);
}

const char* fEventRoute::getTargetName() const {
    return textOf(targetName);
}

// The route never reads through this pointer; it only puts it in the message and hands it to the
// searches.
void fEventRoute::setTargetPointer(const fObject* target) {
    targetPointer = target;
}

const fObject* fEventRoute::getTargetPointer() const {
    return targetPointer;
}

// Shares the field with the fObject overload, so the later call wins. A bare nullptr is ambiguous
// between the two and needs a cast.
void fEventRoute::setTargetPointer(const fWindow* target) {
    targetPointer = target;
}

void fEventRoute::setSourceName(const char* name) {
    sourceName = copyOfText(name);
}

const char* fEventRoute::getSourceName() const {
    return textOf(sourceName);
}

void fEventRoute::setSourcePointer(const fObject* source) {
    sourcePointer = source;
}

const fObject* fEventRoute::getSourcePointer() const {
    return sourcePointer;
}

// Null just drops the template. Passing the template already held would delete it and leave the
// route with a dangling pointer.
void fEventRoute::setTemplateMessage(BMessage* message) {
    templateMessage.reset(message);
}

BMessage* fEventRoute::getTemplateMessage() const {
    return templateMessage.get();
}

// The filter must outlive its use by the route. One added twice runs twice.
void fEventRoute::addMessageFilter(fMessageFilter* filter) {
    if (filter != nullptr)
        filters.push_back(filter);
}

void fEventRoute::adoptMessageFilter(fMessageFilter* filter) {
    if (filter == nullptr)
        return;
    // The list filters fixes the running order for both kinds of filter, while adoptedFilters
    // exists only to delete. Adopting the same filter twice would therefore delete it twice.
    adoptedFilters.emplace_back(filter);
    addMessageFilter(filter);
}

void fEventRoute::setLaunchTarget(bool launch) {
    launchTarget = launch;
}

// A copied template keeps its own `what` and carries none of the route's fields yet;
// addDefaultFields supplies both.
BMessage* fEventRoute::getMessage() const {
    return templateMessage ? new BMessage(*templateMessage) : new BMessage(fEvents::RouteMessage);
}

// --- The route message ---

void fEventRoute::addDefaultFields(BMessage* message) const {
    if (message == nullptr)
        return;
    // The message's own code is overwritten here, so a receiver learns the event from "fEvent"
    // instead.
    message->what = fEvents::RouteMessage;
    // An unset field is skipped rather than written as 'fNOP', so a value the message already
    // carries survives.
    if (event != fEvents::None)
        putInt32(message, fFields::Event, event);
    if (action != fEvents::None)
        putInt32(message, fFields::Action, action);
    if (message->ReplaceInt64(fFields::TimeStamp, system_time()) != B_OK)
        message->AddInt64(fFields::TimeStamp, system_time());
    // This replaces a target name the message brought along, which decides the lookup in
    // sendMessage: the route's name, when set, is the one found there.
    if (targetName)
        putString(message, fFields::TargetName, targetName->c_str());
    if (targetPointer != nullptr)
        putPointer(message, fFields::TargetPointer, targetPointer);
    if (sourceName)
        putString(message, fFields::SourceName, sourceName->c_str());
    if (sourcePointer != nullptr)
        putPointer(message, fFields::SourcePointer, sourcePointer);
}

void fEventRoute::filterMessage(BMessage* message) const {
    if (message == nullptr)
        return;
    // Each filter sees the edits of those before it, and may redirect the message by changing its
    // target fields.
    for (fMessageFilter* filter : filters)
        filter->filterMessage(message);
}

// --- Sending ---

team_id fEventRoute::launchApplication(const char* signature) const {
    if (signature == nullptr)
        return -1;
    // A negative result means no running application has the signature.
    team_id team = be_roster->TeamFor(signature);
    if (team >= 0)
        return team;
    if (!launchTarget)
        return -1;
    // Another launch may have happened since TeamFor was asked. B_ALREADY_RUNNING still fills in
    // the team, so it counts as success.
    status_t status = be_roster->Launch(signature, nullptr, &team);
    return status == B_OK || status == B_ALREADY_RUNNING ? team : -1;
}

// Works on a private copy, so the caller's message stays unchanged. The template is used only when
// no message is given; the two are never merged.
bool fEventRoute::sendMessage(const BMessage* message, const fWindow* window) const {
    // 1., 2. The route message, filtered before its target is resolved.
    std::unique_ptr<BMessage> routeMessage(message != nullptr ? new BMessage(*message)
                                           : templateMessage  ? new BMessage(*templateMessage)
                                                              : new BMessage());
    addDefaultFields(routeMessage.get());
    filterMessage(routeMessage.get());
    // 3. The target, first rule that applies.
    const char* signature = nullptr;
    const char* name = nullptr;
    // The text found lies inside routeMessage, which lives until this method returns, so it stays
    // valid during the send.
    if (routeMessage->FindString(fFields::TargetSignature, &signature) == B_OK)
        return sendToApplication(signature, *routeMessage);
    if (targetSignature)
        return sendToApplication(targetSignature->c_str(), *routeMessage);
    // Normally this also catches the route's own name, since addDefaultFields has just written it.
    // A route with the name "ok" and a pointer thus searches for "ok" and never tries the pointer.
    if (routeMessage->FindString(fFields::TargetName, &name) == B_OK)
        return sendToObject({name, nullptr}, *routeMessage, window);
    // An "fTargetPointer" that came with the message is not consulted, so it cannot serve as a
    // target here.
    if (!targetName && targetPointer == nullptr)
        return false;
    // Reached with a name only if the field was taken out again, for instance by a filter.
    if (targetName)
        return sendToObject({targetName->c_str(), nullptr}, *routeMessage, window);
    return sendToObject({nullptr, targetPointer}, *routeMessage, window);
}

bool fEventRoute::sendToApplication(const char* signature, BMessage& message) const {
    team_id team = launchApplication(signature);
    if (team < 0)
        return false;
    status_t status;
    // Naming the team as well as the signature picks that one instance when several run.
    BMessenger messenger(signature, team, &status);
    return status == B_OK && messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT) == B_OK;
}

bool fEventRoute::sendToObject(const Target& target, BMessage& message,
                               const fWindow* window) const {
    // In the window the event happened in first, then through the application.
    if (BWindow* platformWindow = fWindowRegistry::platformWindowOf(window)) {
        // Three outcomes: B_OK means the lock is held and must be released below, B_TIMED_OUT
        // means the window is busy, and anything else falls through to the search by the
        // application.
        status_t locked = fWindowRegistry::lockForSearch(platformWindow);
        fApplication* application = fApplication::getApplication();
        if (locked == B_TIMED_OUT)
            return application != nullptr &&
                   application->handOffRoute(message, target.name, target.pointer);
        if (locked == B_OK) {
            bool found = false;
            // The window may have closed between the lookup and the lock, so it is checked again
            // before its tree is touched. A name takes precedence over a pointer.
            if (fWindowRegistry::isLive(window, platformWindow))
                found = target.name != nullptr ? window->findObject(target.name) != nullptr
                                               : window->findObject(target.pointer);
            // Released before sending: the send can wait for room in the window's port, which the
            // window could not empty while locked from here.
            fWindowRegistry::unlock(platformWindow);
            // Once the target is found here, a failed send ends the attempt; the application is
            // not asked as well.
            if (found)
                return sendToLooper(platformWindow, message) == B_OK;
        }
    }
    fApplication* application = fApplication::getApplication();
    if (application == nullptr)
        return false;
    // Reached when the window has no such target, is gone or could not be locked. A null looper
    // without busy means no target was found.
    fApplication::RouteTarget found = application->locateRouteTarget(target.name, target.pointer);
    if (found.busy)
        return application->handOffRoute(message, target.name, target.pointer);
    return found.looper != nullptr && sendToLooper(found.looper, message) == B_OK;
}

void fEventRoute::printToStream() const {
    fprintf(stderr, "fEventRoute::printToStream()\n");
    fprintf(stderr, "\tfEvent: '%s'\n", codeText(event).c_str());
    fprintf(stderr, "\tfAction: '%s'\n", codeText(action).c_str());
    fprintf(stderr, "\tfTargetSignature: %s\n", printable(targetSignature));
    fprintf(stderr, "\tfTargetName: %s\n", printable(targetName));
    fprintf(stderr, "\tfTargetPointer: %p\n", static_cast<const void*>(targetPointer));
    fprintf(stderr, "\tfSourceName: %s\n", printable(sourceName));
    fprintf(stderr, "\tfSourcePointer: %p\n", static_cast<const void*>(sourcePointer));
    fprintf(stderr, "\tfTemplateMessage: %p\n", static_cast<const void*>(templateMessage.get()));
    // The platform prints this dump to standard output, not standard error, so the two parts can
    // appear out of order.
    if (templateMessage)
        templateMessage->PrintToStream();
}
