// mRemover: the last check before a file is deleted, and the deletion.
#include "mRemover.h"

#include "BEntry.h"
#include "BNode.h"

namespace {

const char* const kQuery = "(Kessaly:status=Expired) && (BEOS:TYPE=message/rfc822)";

} // namespace

mRemover::Configuration::~Configuration() {}

mRemover::mRemover() : configuration(NULL) {}

mRemover::~mRemover() {}

bool mRemover::SetConfiguration(const Configuration* newConfiguration) {
    return configure([&] { configuration = newConfiguration; },
                     newConfiguration != NULL ? kQuery : NULL,
                     newConfiguration != NULL ? newConfiguration->rescanInterval : 0);
}

bool mRemover::addEntryReference(const entry_ref* ref) {
    return admit(ref, false);
}

void mRemover::removingDone(const entry_ref*, const char*) {}

void mRemover::removingFailed(const entry_ref*) {}

void mRemover::entryFailed(const entry_ref& ref) {
    removingFailed(&ref);
}

mRuleEngine::Handling mRemover::handleEntry(const entry_ref& ref) {
    Handling handling;
    handling.report = [this, ref] { removingFailed(&ref); };
    std::string path;
    BEntry entry;
    if (!isMessageFile(ref, &path, NULL, &entry))
        return handling;
    // Expired no more (a status set again since the report): it stays.
    if (readStringAttribute(BNode(&entry), "Kessaly:status") != "Expired") {
        handling.report = nullptr;
        return handling;
    }
    if (entry.Remove() != B_OK)
        return handling;
    // The file is gone whatever becomes of the group's commit.
    handling.report = [this, ref, path] { removingDone(&ref, path.c_str()); };
    return handling;
}
