// mManipulator: the age test and the attribute write of one rule.
#include "mManipulator.h"

#include <ctime>
#include <memory>

#include "BEntry.h"
#include "BNode.h"
#include "TypeConstants.h"
#include "qQuery.h"

namespace {

// Writes one configured string attribute onto the message files a rule's query finds.
// SetConfiguration narrows that query to mail files, addEntryReference queues what is reported,
// and the engine later calls handleEntry inside a group's batch. The result goes back as a
// Handling whose report runs after the batch has ended, so manipulatingDone follows the commit.
const char* const kMessageFiles = "BEOS:TYPE=message/rfc822";

} // namespace

mManipulator::Configuration::~Configuration() {}

mManipulator::mManipulator() : configuration(NULL) {}

mManipulator::~mManipulator() {}

bool mManipulator::SetConfiguration(const Configuration* newConfiguration) {
    std::string query;
    if (newConfiguration != NULL) {
        std::unique_ptr<char[]> joined(
            qQuery::AppendQueryString(newConfiguration->query.c_str(), kMessageFiles, qQuery::And));
        query = joined.get();
    }
    return configure([&] { configuration = newConfiguration; },
                     newConfiguration != NULL ? query.c_str() : NULL,
                     newConfiguration != NULL ? newConfiguration->rescanInterval : 0);
}

// Passes true because handleEntry reads the configuration without testing it for NULL.
bool mManipulator::addEntryReference(const entry_ref* ref) {
    return admit(ref, true);
}

void mManipulator::manipulatingDone(const entry_ref*, const char*, const char*) {}

void mManipulator::manipulatingFailed(const entry_ref*) {}

void mManipulator::entryFailed(const entry_ref& ref) {
    manipulatingFailed(&ref);
}

mRuleEngine::Handling mManipulator::handleEntry(const entry_ref& ref) {
    Handling handling;
    // Failure is the preset report, so an early return needs no hook of its own. The lambda copies
    // ref because the caller reuses that variable for the next entry.
    handling.report = [this, ref] { manipulatingFailed(&ref); };
    std::string path;
    struct stat status;
    BEntry entry;
    if (!isMessageFile(ref, &path, &status, &entry))
        return handling;
    // The age from the check's own stat: a file too young is never opened.
    if (configuration->age != 0) {
        // At time 1000000 with an age of 86400 the limit is 913600: a file modified at 913600 is
        // set, one modified at 913601 is left alone.
        const int64 limit = static_cast<int64>(time(NULL)) - static_cast<int64>(configuration->age);
        if (static_cast<int64>(status.st_mtime) > limit) {
            handling.report = nullptr;
            return handling;
        }
    }
    BNode node(&entry);
    const std::string& value = configuration->value;
    // Counts the terminating NUL, so the value "abc" must write 4 bytes and a shorter write is a
    // failure.
    const ssize_t length = static_cast<ssize_t>(value.size() + 1);
    if (node.InitCheck() != B_OK || node.WriteAttr(configuration->attribute.c_str(), B_STRING_TYPE,
                                                   0, value.c_str(), value.size() + 1) != length)
        return handling;
    handling.outcome = Handling::Written;
    handling.report = [this, ref] {
        manipulatingDone(&ref, configuration->attribute.c_str(), configuration->value.c_str());
    };
    return handling;
}
