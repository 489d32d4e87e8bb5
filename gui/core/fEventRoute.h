// Binds one event code of an object to a message: when the object processes an event of that
// code, the route builds a route message ('Vorn'), lets its filters edit it and sends it to its
// target, named by an application signature (launched on demand), an object name or an object
// pointer. The window that receives it hands it to the target as the event "fAction".
// Description files make it as "EventRoute" (event 'fNOP') and attach it with "EventRoute".
//
// The route message: a copy of the event's message (or of the template, or an empty one) with
// the code 'Vorn' and, replacing a field of the same name and type, "fEvent" and "fAction"
// (int32, when not 'fNOP'), "fTimeStamp" (int64, system_time()), and where set "fTargetName",
// "fTargetPointer", "fSourceName" and "fSourcePointer". A string "fTargetSignature" in it, which
// the route never adds itself, names the target application before the route's own target.
//
// The target, first rule that applies: the message's "fTargetSignature"; the route's target
// signature; the message's "fTargetName"; none when the route has neither name nor pointer; the
// route's target name; the route's target pointer. A signature reaches the running application
// of that signature (launched first when launch target is on). A name or pointer is looked for
// in the window the event happened in (the window, its tree, its child windows), then through
// the application in every window; the message goes to that window's platform window or to the
// application itself.
//
// Locks. The search of a window other than the calling thread's own is made with a single try
// of its lock when the calling thread holds any window's lock (so two windows sending to each
// other never wait for each other); a window found busy hands the message with its rule to the
// application's thread, which holds no window lock, finishes the search and posts it on. Such a
// route counts as sent; one whose target then exists nowhere is dropped.
//
// Script methods: "Event" and "Action" (codes), "TargetSignature", "TargetName", "SourceName"
// (strings), "TemplateMessage" (a string, accepted and ignored: no message is made from a text),
// "MessageFilter" (an fMessageFilter, which the route then owns) and "LaunchTarget" (bool). The
// pointers are set in code only.
#pragma once

#include <memory>
#include <vector>

#include "OS.h"
#include "OptionalText.h"
#include "fClassInfo.h"

class BLooper;
class BMessage;
class fMessageFilter;
class fObject;
class fWindow;

class fEventRoute : public fClassInfo {
public:
    explicit fEventRoute(unsigned long event);
    explicit fEventRoute(fClassInfoDummy1);
    explicit fEventRoute(fClassInfoDummy2 tag);
    // Frees the texts, the template and the filters it adopted; the others are left alone.
    ~fEventRoute() override;

    fEventRoute(const fEventRoute&) = delete;
    fEventRoute& operator=(const fEventRoute&) = delete;

    VORN_ABSTRACT_CLASS_INFO(fEventRoute, fClassInfo)
    fClassInfo* createInstance() const override;
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Adds the route's fields (see above); a null message is ignored.
    virtual void addDefaultFields(BMessage* message) const;
    // Each filter in the order added; a null message is ignored.
    virtual void filterMessage(BMessage* message) const;
    // A running application's team, or the one launched for it when launch target is on; −1
    // otherwise and for a null signature.
    virtual team_id launchApplication(const char* signature) const;
    virtual void setEvent(unsigned long event);
    virtual unsigned long getEvent() const;
    virtual void setAction(unsigned long action);
    virtual unsigned long getAction() const;
    // The text setters keep a copy; null clears.
    virtual void setTargetSignature(const char* signature);
    virtual const char* getTargetSignature() const;
    virtual void setTargetName(const char* name);
    virtual const char* getTargetName() const;
    virtual void setTargetPointer(const fObject* target);
    virtual const fObject* getTargetPointer() const;
    virtual void setTargetPointer(const fWindow* target);
    virtual void setSourceName(const char* name);
    virtual const char* getSourceName() const;
    virtual void setSourcePointer(const fObject* source);
    virtual const fObject* getSourcePointer() const;
    // Deletes the previous template and adopts message.
    virtual void setTemplateMessage(BMessage* message);
    virtual BMessage* getTemplateMessage() const;
    virtual void addMessageFilter(fMessageFilter* filter);
    // A new message for the caller: a copy of the template, or an empty 'Vorn'.
    virtual BMessage* getMessage() const;
    // Builds the route message from message (or the template, or nothing), filters it and sends
    // it, without a time limit; window is the window the event happened in, or null. True when
    // the target's looper took it (or the application's thread took over the search). Failures
    // send nothing and print nothing.
    virtual bool sendMessage(const BMessage* message, const fWindow* window) const;
    virtual void setLaunchTarget(bool launch);
    // "fEventRoute::printToStream()" and one line per field on standard error; null texts as
    // "(null)", pointers with %p; then the template's own dump.
    virtual void printToStream() const;

    bool getLaunchTarget() const { return launchTarget; }
    // addMessageFilter, and the route deletes the filter with itself: how it keeps the filters a
    // description file gives it, which nothing else holds.
    void adoptMessageFilter(fMessageFilter* filter);

private:
    // Where a name or a pointer is looked for.
    struct Target {
        const char* name;
        const fObject* pointer;
    };

    bool sendToApplication(const char* signature, BMessage& message) const;
    bool sendToObject(const Target& target, BMessage& message, const fWindow* window) const;

    uint32 event;
    uint32 action;
    OptionalText targetSignature;
    OptionalText targetName;
    const fObject* targetPointer = nullptr; // not owned
    OptionalText sourceName;
    const fObject* sourcePointer = nullptr; // not owned
    std::unique_ptr<BMessage> templateMessage;
    bool launchTarget = true;
    std::vector<fMessageFilter*> filters; // in the order added
    std::vector<std::unique_ptr<fMessageFilter>> adoptedFilters;
};
