// mProcessor: which copies a message gets, and making them inside the group's batch.
#include "mProcessor.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "BEntry.h"
#include "BNode.h"
#include "mMessage822.h"
#include "sString.h"

namespace {

// Splits a new message for the router into copies for the targets that match it. copiesOf plans
// the copies from the configuration without writing anything; handleEntry then stores them one
// after another from the same message object and marks the original "Old" last. The Handling it
// returns lists the files created, so that the engine can delete them if the group is abandoned,
// and holds the hooks to run after the commit.
const char* const kQuery =
    "(Kessaly:status=New) && (Kessaly:target=Orvane) && (BEOS:TYPE=message/rfc822)";
const char* const kRouterTarget = "Orvane";

typedef mProcessor::Configuration::Target Target;

bool matches(const std::string& pattern, const char* text) {
    return sString::matchPattern(pattern.c_str(), text);
}

// The rules are alternatives, but within one rule the source and a newsgroup must both match. A
// rule without a newsgroups pattern is skipped even if its source would match.
bool newsMatches(const Target& target, const mMessage822& message) {
    for (const auto& rule : target.newsgroups) {
        if (!rule->newsgroups)
            continue;
        if (rule->source && !matches(*rule->source, message.GetSource()))
            continue;
        for (uint32 i = 0; message.GetNewsgroup(i) != NULL; i++) {
            if (matches(*rule->newsgroups, message.GetNewsgroup(i)))
                return true;
        }
    }
    return false;
}

// Compares the exact text, so "Ann" and "ann" are both kept although the patterns ignore case. New
// entries go to the end, which keeps the order of matching.
void addOnce(std::vector<std::string>* list, const char* entry) {
    if (std::find(list->begin(), list->end(), entry) == list->end())
        list->push_back(entry);
}

} // namespace

mProcessor::Configuration::Target::Newsgroup::~Newsgroup() {}

mProcessor::Configuration::Target::Target(const std::string& targetName)
    : name(targetName), isDefault(false) {}

mProcessor::Configuration::Target::~Target() {}

mProcessor::Configuration::~Configuration() {}

mProcessor::mProcessor() : configuration(NULL) {}

mProcessor::~mProcessor() {}

bool mProcessor::SetConfiguration(const Configuration* newConfiguration) {
    return configure([&] { configuration = newConfiguration; },
                     newConfiguration != NULL ? kQuery : NULL,
                     newConfiguration != NULL ? newConfiguration->rescanInterval : 0);
}

bool mProcessor::addEntryReference(const entry_ref* ref) {
    // Passes true because copiesOf reads the configuration without testing it for NULL.
    return admit(ref, true);
}

void mProcessor::processingDone(const entry_ref*, const char*) {}

void mProcessor::processingFailed(const entry_ref*) {}

void mProcessor::addingToTarget(const entry_ref*, const char*, const char*) {}

void mProcessor::entryFailed(const entry_ref& ref) {
    processingFailed(&ref);
}

std::vector<mProcessor::Copy> mProcessor::copiesOf(const mMessage822& message) const {
    std::vector<const char*> recipients;
    for (uint32 i = 0; message.GetRecipient(i) != NULL; i++)
        recipients.push_back(message.GetRecipient(i));
    // One flag per position in recipients, shared by all targets; what is still false after the
    // last target is left for the default one.
    std::vector<bool> assigned(recipients.size(), false);

    // The plan holds its own strings, so it survives handleEntry changing the message's recipients
    // for each copy.
    std::vector<Copy> copies;
    for (const auto& target : configuration->targets) {
        // This copy is separate from the one for recipients: a target that matches both ways gets
        // two. It sets no assigned flag, so the recipients can still go to the default target.
        if (newsMatches(*target, message))
            copies.push_back({target->name, {}});
        Copy copy{target->name, {}};
        // With patterns "a*" and "*b" and recipients "cb" and "ab", the first pattern adds "ab"
        // and the second adds "cb", so the copy lists "ab", "cb" and has "ab" once.
        for (const std::string& pattern : target->patterns) {
            for (size_t i = 0; i < recipients.size(); i++) {
                if (!matches(pattern, recipients[i]))
                    continue;
                assigned[i] = true;
                addOnce(&copy.recipients, recipients[i]);
            }
        }
        if (!copy.recipients.empty())
            copies.push_back(copy);
    }
    if (configuration->defaultTarget) {
        Copy rest{configuration->defaultTarget->name, {}};
        for (size_t i = 0; i < recipients.size(); i++) {
            if (!assigned[i])
                addOnce(&rest.recipients, recipients[i]);
        }
        if (!rest.recipients.empty())
            copies.push_back(rest);
    }
    return copies;
}

mRuleEngine::Handling mProcessor::handleEntry(const entry_ref& ref) {
    Handling handling;
    handling.report = [this, ref] { processingFailed(&ref); };
    std::string path;
    BEntry entry;
    if (!isMessageFile(ref, &path, NULL, &entry))
        return handling;
    BNode node(&entry);
    // Handled already (a repeated report, a restart): nothing to do and nothing to report.
    if (node.InitCheck() == B_OK && !isRoutedTo(node, kRouterTarget)) {
        handling.report = nullptr;
        return handling;
    }
    mMessage822 message;
    if (node.InitCheck() != B_OK || !message.ReadMessage(path.c_str()))
        return handling;

    // The message itself becomes each copy in turn; its file only gets the status "Old".
    std::vector<Copy> copies = copiesOf(message);
    std::string redirected = readStringAttribute(node, kRedirectedAttribute);
    // Set before the first file is made, so that each early return below abandons the whole batch
    // instead of committing some of the copies.
    handling.outcome = Handling::NotStored;
    std::vector<std::string> targets;
    // With no copies planned the loop does nothing and the message is still marked "Old".
    for (const Copy& planned : copies) {
        message.cloneMessage();
        message.removeRecipients();
        for (const std::string& recipient : planned.recipients)
            message.AddRecipient(recipient.c_str());
        message.setTarget(planned.target.c_str());
        message.setStatus("New");
        bool stored = message.StoreMessage();
        // Noted before the result is tested, because a store that failed may have left a file to
        // delete.
        if (message.GetMessageFileName() != NULL)
            handling.createdFiles.push_back(message.GetMessageFileName());
        // mRedirector finds loops by this list, so a copy that lost it could be redirected round
        // and round.
        if (stored && !redirected.empty()) {
            BNode copy(message.GetMessageFileName());
            stored = writeStringAttribute(copy, kRedirectedAttribute, redirected);
        }
        if (!stored)
            return handling;
        targets.push_back(planned.target);
    }
    if (!writeStringAttribute(node, "Kessaly:status", "Old"))
        return handling;
    handling.outcome = Handling::Written;
    // Path and targets are captured by value because they are locals, gone by the time the report
    // runs.
    handling.report = [this, ref, path, targets] {
        for (const std::string& target : targets)
            addingToTarget(&ref, path.c_str(), target.c_str());
        processingDone(&ref, path.c_str());
    };
    return handling;
}
