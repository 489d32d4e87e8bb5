// The router's remover: deletes every message file whose status is "Expired".
#pragma once

#include "SupportDefs.h"
#include "mRuleEngine.h"

// Query: "(Kessaly:status=Expired) && (BEOS:TYPE=message/rfc822)".
//
// A file is deleted only while it is a regular file below the store root and its
// "Kessaly:status" still reads "Expired"; nothing outside the store is ever deleted. Handling
// does not look at the configured flag: without a configuration there is no query and no entry.
//
// Hooks: removingDone once the file is gone; removingFailed for an entry that is no regular
// file below the store root, or that could not be removed. A file that is no longer "Expired"
// gets none.
class mRemover : public mRuleEngine {
public:
    class Configuration {
    public:
        virtual ~Configuration();

        uint32 rescanInterval = 3600; // pulses between full rescans
    };

    // The looper runs; not configured.
    mRemover();
    ~mRemover() override;

    // As mProcessor::SetConfiguration, with this engine's query.
    bool SetConfiguration(const Configuration* configuration);

    // No valid entry: removingFailed at once; otherwise the entry waits for its group. False
    // for a failed entry.
    bool addEntryReference(const entry_ref* ref) override;

    virtual void removingDone(const entry_ref* ref, const char* path);
    virtual void removingFailed(const entry_ref* ref);

protected:
    Handling handleEntry(const entry_ref& ref) override;
    void entryFailed(const entry_ref& ref) override;

private:
    const Configuration* configuration; // looper lock; not owned
};
