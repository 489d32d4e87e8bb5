// The router's redirector for one redirect rule: hands every new message of the rule's target
// back to the router re-addressed to the rule's addresses, and marks the message it took "Old".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SupportDefs.h"
#include "mRuleEngine.h"

// Query: "((Kessaly:status=New) && (BEOS:TYPE=message/rfc822)) && (Kessaly:target == "T")"
// with the rule's target T quoted (mRuleEngine::quotedQueryValue).
//
// The copy has the message's content with, when the rule has a reply-to address, every
// "Reply-To" header replaced by one "Reply-To" line with that address after the other headers;
// its recipients are the rule's addresses in order, its target "Orvane", its status as read.
// Its "Kessaly:redirected" attribute lists the targets of the redirect rules the message has
// passed, this one last. A message whose list holds this rule's target already has been round
// once: it gets no copy, only the status "Old", and redirectingFailed.
//
// A message is redirected only while it is a regular file below the store root and still reads
// "New" with this rule's target when the engine reads it. The copy and the message's "Old" are
// committed together or not at all (see mRuleEngine).
//
// Hooks, after the commit: redirectingTo for each address, then redirectingDone, once both
// were stored; redirectingFailed when the entry is no readable message file in the store, when
// the copy could not be stored (the message stays "New"), or for a message that came round.
class mRedirector : public mRuleEngine {
public:
    class Configuration {
    public:
        explicit Configuration(const std::string& target);
        virtual ~Configuration();

        std::string targetName;
        std::optional<std::string> replyTo;
        std::vector<std::string> addresses; // in file order
        uint32 rescanInterval = 3600;       // pulses between full rescans
    };

    // The looper runs; not configured.
    mRedirector();
    ~mRedirector() override;

    // As mProcessor::SetConfiguration, with this engine's query.
    bool SetConfiguration(const Configuration* configuration);

    // Not configured or not a valid entry: redirectingFailed at once; otherwise the entry waits
    // for its group. False for a failed entry.
    bool addEntryReference(const entry_ref* ref) override;

    virtual void redirectingDone(const entry_ref* ref, const char* path);
    virtual void redirectingFailed(const entry_ref* ref);
    virtual void redirectingTo(const entry_ref* ref, const char* path, const char* address);

protected:
    Handling handleEntry(const entry_ref& ref) override;
    void entryFailed(const entry_ref& ref) override;

private:
    const Configuration* configuration; // looper lock; not owned
};
