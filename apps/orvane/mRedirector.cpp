// mRedirector: the re-addressed copy, its loop guard and the "Old" of the message it took.
#include "mRedirector.h"

#include <cstring>
#include <memory>

#include "BEntry.h"
#include "BNode.h"
#include "mMessage822.h"
#include "qQuery.h"

namespace {

// Sends the messages of one target back to the router with new recipients. SetConfiguration builds
// the query from the target's name; handleEntry checks the file again, turns the message it read
// into the copy, stores it and marks the original "Old". The "Kessaly:redirected" attribute
// travels from copy to copy, through mProcessor as well, which is how a message that comes back to
// the same rule is recognised.
const char* const kNewMessages = "(Kessaly:status=New) && (BEOS:TYPE=message/rfc822)";
const char* const kRouterTarget = "Orvane";

// The lines of a "Kessaly:redirected" value.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty text gives no lines, and a newline at the end adds no empty one. For the last line
    // end is the text's size, so start moves past it and the loop stops.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool listed(const std::vector<std::string>& lines, const std::string& target) {
    for (const std::string& line : lines) {
        // Whole lines are compared, so a list holding "NewsArchive" does not count as holding
        // "News", as a plain substring search would have it.
        if (line == target)
            return true;
    }
    return false;
}

} // namespace

mRedirector::Configuration::Configuration(const std::string& target) : targetName(target) {}

mRedirector::Configuration::~Configuration() {}

mRedirector::mRedirector() : configuration(NULL) {}

mRedirector::~mRedirector() {}

bool mRedirector::SetConfiguration(const Configuration* newConfiguration) {
    std::string query;
    if (newConfiguration != NULL) {
        // The name comes from the rule and may contain quotes or pattern signs; quoting makes the
        // query compare it literally.
        std::unique_ptr<char[]> targetTest(qQuery::BuildQueryString(
            "Kessaly:target", quotedQueryValue(newConfiguration->targetName.c_str()).c_str(),
            qQuery::Equal));
        std::unique_ptr<char[]> joined(
            qQuery::AppendQueryString(kNewMessages, targetTest.get(), qQuery::And));
        query = joined.get();
    }
    return configure([&] { configuration = newConfiguration; },
                     newConfiguration != NULL ? query.c_str() : NULL,
                     newConfiguration != NULL ? newConfiguration->rescanInterval : 0);
}

bool mRedirector::addEntryReference(const entry_ref* ref) {
    return admit(ref, true);
}

void mRedirector::redirectingDone(const entry_ref*, const char*) {}

void mRedirector::redirectingFailed(const entry_ref*) {}

void mRedirector::redirectingTo(const entry_ref*, const char*, const char*) {}

void mRedirector::entryFailed(const entry_ref& ref) {
    redirectingFailed(&ref);
}

mRuleEngine::Handling mRedirector::handleEntry(const entry_ref& ref) {
    Handling handling;
    handling.report = [this, ref] { redirectingFailed(&ref); };
    std::string path;
    BEntry entry;
    if (!isMessageFile(ref, &path, NULL, &entry))
        return handling;
    BNode node(&entry);
    const std::string& target = configuration->targetName;
    // Handled already (a repeated report, a restart): nothing to do and nothing to report.
    if (node.InitCheck() == B_OK && !isRoutedTo(node, target.c_str())) {
        handling.report = nullptr;
        return handling;
    }
    mMessage822 copy;
    if (node.InitCheck() != B_OK || !copy.ReadMessage(path.c_str()))
        return handling;

    std::string redirected = readStringAttribute(node, kRedirectedAttribute);
    if (listed(linesOf(redirected), target)) {
        // The status must change here too, or the message would go on matching the query and be
        // taken up at each full rescan. The report stays redirectingFailed even when this write
        // succeeds.
        handling.outcome = writeStringAttribute(node, "Kessaly:status", "Old")
                               ? Handling::Written
                               : Handling::NotStored;
        return handling;
    }

    // The message read becomes the copy; the file it was read from only gets the status "Old".
    copy.cloneMessage();
    // Clears the recipients first, so that the copy goes to the rule's addresses alone.
    copy.removeRecipients();
    // Together with the status "New" this makes the copy match mProcessor's query, which splits it
    // by its new recipients.
    copy.setTarget(kRouterTarget);
    if (configuration->replyTo) {
        // Each successful call may leave a further header of the same name, so it repeats until
        // none is found. Without a configured address the message's own headers stay.
        while (copy.RemoveHeaderLine("Reply-To")) {
        }
        copy.AddHeaderLine("Reply-To", configuration->replyTo->c_str(), false);
    }
    for (const std::string& address : configuration->addresses)
        copy.AddRecipient(address.c_str());

    // From here on an early return abandons the batch, so neither the list nor the "Old" is
    // committed without the other.
    handling.outcome = Handling::NotStored;
    bool stored = copy.StoreMessage();
    if (copy.GetMessageFileName() != NULL)
        handling.createdFiles.push_back(copy.GetMessageFileName());
    if (!stored)
        return handling;
    BNode copyNode(copy.GetMessageFileName());
    // A list "A" at the rule for "B" becomes the two lines "A" and "B"; an empty list becomes just
    // "B". The original is marked only after the copy has its list, since the second write is
    // skipped when the first fails.
    if (!writeStringAttribute(copyNode, kRedirectedAttribute,
                              redirected.empty() ? target : redirected + "\n" + target) ||
        !writeStringAttribute(node, "Kessaly:status", "Old"))
        return handling;
    handling.outcome = Handling::Written;
    // The addresses are copied into the report, so it does not read the configuration when it
    // runs.
    handling.report = [this, ref, path, addresses = configuration->addresses] {
        for (const std::string& address : addresses)
            redirectingTo(&ref, path.c_str(), address.c_str());
        redirectingDone(&ref, path.c_str());
    };
    return handling;
}
