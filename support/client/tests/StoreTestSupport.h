// Messages for the query tests: stored through the message class, found again by their
// subject, and marked done or deleted as the programs do.
#pragma once

#include <cstdlib>
#include <ftw.h>
#include <string>

#include "BEntry.h"
#include "BPath.h"
#include "entry_ref.h"
#include "mMessage822.h"

namespace client_testing {

// The store's folder as a host path, for the folder walk.
inline std::string storeFolder() {
    BPath path("/boot/home/messages");
    return path.Path() != NULL ? path.Path() : "";
}

namespace detail {
inline std::string& walkSubject() {
    static thread_local std::string subject;
    return subject;
}
inline std::string& walkFound() {
    static thread_local std::string found;
    return found;
}
inline int visit(const char* path, const struct stat*, int type, FTW*) {
    if (type != FTW_F)
        return 0;
    FILE* file = fopen(path, "re");
    if (file == NULL)
        return 0;
    char line[1024];
    bool match = false;
    while (!match && fgets(line, sizeof(line), file) != NULL)
        match = std::string(line).find("Subject: " + walkSubject() + "\r") == 0;
    fclose(file);
    if (!match)
        return 0;
    walkFound() = path;
    return 1;
}
} // namespace detail

// The host path of the stored message with that subject, or "".
inline std::string findMessage(const std::string& subject) {
    detail::walkSubject() = subject;
    detail::walkFound().clear();
    nftw(storeFolder().c_str(), detail::visit, 16, FTW_PHYS);
    return detail::walkFound();
}

// Stores a new message ("New", the target) and gives its host path ("" when storing failed).
inline std::string storeMessage(const std::string& subject, const std::string& target,
                                bool findIt = true) {
    mMessage822 message;
    message.AddLine(("Subject: " + subject).c_str());
    message.AddLine("From: tester@example.org");
    message.AddLine("");
    message.AddLine("body line");
    message.setTarget(target.c_str());
    if (!message.StoreMessage())
        return "";
    return findIt ? findMessage(subject) : std::string("stored");
}

// Reads the stored message and stores it again with that status.
inline bool setMessageStatus(const std::string& path, const char* status) {
    mMessage822 message;
    if (!message.ReadMessage(path.c_str()))
        return false;
    message.setStatus(status);
    return message.StoreMessage();
}

inline bool deleteMessage(const std::string& path) {
    BEntry entry(path.c_str());
    return entry.Remove() == B_OK;
}

} // namespace client_testing
