// The router's message processor: splits every new message addressed to the router into one
// copy per target its rules give, each a new message file for the program serving that target,
// and marks the message it took "Old".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SupportDefs.h"
#include "mRuleEngine.h"

class mMessage822;

// Query: "(Kessaly:status=New) && (Kessaly:target=Orvane) && (BEOS:TYPE=message/rfc822)".
//
// Splitting (patterns are sString::matchPattern: "*" for any run, letters in any case). For
// each target of the list in order: a copy without recipients when a newsgroup rule matches
// one of the message's newsgroups (and, when it has one, its source pattern the message's
// source); a copy with the recipients its patterns match, pattern by pattern, each recipient
// at most once. A recipient matching several targets goes into each of their copies. The
// default target gets the recipients no target matched, in order; its own rules are never
// tested. Every copy has the message's content, source and folder, status "New", the target's
// name as target, and the message's "Kessaly:redirected" attribute when it has one.
//
// A message is split only while it is a regular file below the store root and still reads
// "New" and "Orvane" when the engine reads it, so a repeated report or a restart never splits
// it twice. Its copies and its status "Old" are committed together or not at all (see
// mRuleEngine): a copy that cannot be stored leaves the message "New" and untouched, with
// processingFailed, for the next full rescan to retry.
//
// Hooks, after the commit: addingToTarget for each copy in the order made, then processingDone;
// processingFailed for an entry that is not a readable message file in the store or whose
// copies could not be stored. A message that is no longer "New" for the router gets none.
class mProcessor : public mRuleEngine {
public:
    class Configuration {
    public:
        class Target {
        public:
            class Newsgroup {
            public:
                virtual ~Newsgroup();
                std::optional<std::string> newsgroups; // pattern; none never matches
                std::optional<std::string> source;     // pattern; none matches any source
            };

            explicit Target(const std::string& name);
            virtual ~Target();

            std::string name;
            std::vector<std::string> patterns; // recipient patterns, in order
            std::vector<std::unique_ptr<Newsgroup>> newsgroups;
            bool isDefault;
        };

        virtual ~Configuration();

        uint32 rescanInterval = 3600;                 // pulses between full rescans
        std::vector<std::unique_ptr<Target>> targets; // in match order
        std::unique_ptr<Target> defaultTarget;        // not in targets; may be none
    };

    // The looper runs; not configured.
    mProcessor();
    ~mProcessor() override;

    // Under the looper lock: the configuration (not owned; it must outlive the engine), its
    // query and rescan interval, or, for NULL, no query; then asks for a full rescan. True.
    bool SetConfiguration(const Configuration* configuration);

    // Not configured or not a valid entry: processingFailed at once; otherwise the entry waits
    // for its group. False for a failed entry.
    bool addEntryReference(const entry_ref* ref) override;

    virtual void processingDone(const entry_ref* ref, const char* path);
    virtual void processingFailed(const entry_ref* ref);
    virtual void addingToTarget(const entry_ref* ref, const char* path, const char* target);

protected:
    Handling handleEntry(const entry_ref& ref) override;
    void entryFailed(const entry_ref& ref) override;

private:
    // One copy to make: its target and its recipients in order.
    struct Copy {
        std::string target;
        std::vector<std::string> recipients;
    };
    std::vector<Copy> copiesOf(const mMessage822& message) const;

    const Configuration* configuration; // looper lock; not owned
};
