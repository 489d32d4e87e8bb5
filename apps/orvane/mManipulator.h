// The router's manipulator for one expiry, attribute or folder rule: sets one string attribute
// to one value on every message file that matches the rule's query and, with an age, is old
// enough.
#pragma once

#include <string>

#include "SupportDefs.h"
#include "mRuleEngine.h"

// Query: "(rule query) && (BEOS:TYPE=message/rfc822)".
//
// With an age, a file is set only when its modification time is at least that many seconds
// back; a younger one is left alone without a hook and taken up at a later full rescan. A file
// still matching the query is set again at every full rescan, with its hook.
//
// Hooks, after the commit: manipulatingDone once the whole value was written;
// manipulatingFailed for an entry that is no regular file below the store root, or whose write
// failed.
class mManipulator : public mRuleEngine {
public:
    class Configuration {
    public:
        virtual ~Configuration();

        // Every rule the settings make has all three.
        std::string attribute;
        std::string value;
        std::string query;
        uint32 rescanInterval = 3600; // pulses between full rescans
        uint64 age = 0;               // seconds, at most INT64_MAX; 0: no age test
    };

    // The looper runs; not configured.
    mManipulator();
    ~mManipulator() override;

    // As mProcessor::SetConfiguration, with this engine's query.
    bool SetConfiguration(const Configuration* configuration);

    // Not configured or not a valid entry: manipulatingFailed at once; otherwise the entry waits
    // for its group. False for a failed entry.
    bool addEntryReference(const entry_ref* ref) override;

    virtual void manipulatingDone(const entry_ref* ref, const char* attribute, const char* value);
    virtual void manipulatingFailed(const entry_ref* ref);

protected:
    Handling handleEntry(const entry_ref& ref) override;
    void entryFailed(const entry_ref& ref) override;

private:
    const Configuration* configuration; // looper lock; not owned
};
