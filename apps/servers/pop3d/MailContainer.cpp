// MailContainer: one mailbox message and its file.
#include "MailContainer.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "BEntry.h"
#include "BPath.h"
#include "sSocket.h"

namespace {

// Ties one stored message file to its place in a POP3 mailbox. forResult looks at the file once
// and fixes the size and creation time that the object keeps, and isEarlier sorts by that time.
// getMail caches its parsed message, while deliver and processDeletion each parse the file again
// into a local object, so they neither use nor alter the cached one. storeKey depends on the path
// alone and needs no file access.
const char* const storeRoot = "/boot/home/messages";
const char* const oldStatus = "Old";

// Bytes are taken as unsigned, so names with non-ASCII characters hash alike whether or not char
// is signed. The product wraps modulo 2^64, which the algorithm expects.
uint64 hashOf(const std::string& text) {
    uint64 hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

std::unique_ptr<MailContainer> MailContainer::forResult(const entry_ref& ref,
                                                        const std::string& folderPath) {
    std::string path = folderPath + "/" + ref.name;
    struct statx status;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_SIZE | STATX_BTIME, &status) != 0)
        return nullptr;
    time_t created = -1;
    // A file system may not report a birth time, hence the mask test; zero seconds is treated as
    // unreported as well.
    if ((status.stx_mask & STATX_BTIME) != 0 && status.stx_btime.tv_sec != 0) {
        created = static_cast<time_t>(status.stx_btime.tv_sec);
    } else {
        // Without a birth time the store knows when it first saw the node.
        BEntry entry(path.c_str());
        if (entry.GetCreationTime(&created) != B_OK)
            created = -1;
    }
    return std::make_unique<MailContainer>(ref, std::move(path),
                                           static_cast<uint64>(status.stx_size), created);
}

MailContainer::MailContainer(const entry_ref& ref, std::string path, uint64 size,
                             time_t creationTime)
    : entry(ref), path(std::move(path)), creationTime(creationTime), sizeAtLogin(size) {}

uint64 MailContainer::getSize() const {
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0)
        return 0;
    return static_cast<uint64>(status.st_size);
}

mMessage822* MailContainer::getMail() {
    if (!loaded) {
        // Set before the read, so a failure is remembered too: later calls return NULL without
        // trying the file again.
        loaded = true;
        message = std::make_unique<mMessage822>();
        readable = message->ReadMessageText(path.c_str(), &madeMessageID);
    }
    return readable ? message.get() : nullptr;
}

bool MailContainer::deliver(sSocket* socket) const {
    mMessage822 fresh;
    // The file is read before anything is sent, because "+OK" can't be taken back once the client
    // has it. If that line fails to go out, the message isn't sent either.
    if (!fresh.ReadMessageText(path.c_str()))
        return socket->writeLine("-ERR could not lock mail");
    return socket->writeLine("+OK message follows") && fresh.SendMessage(socket, 0, nullptr);
}

bool MailContainer::processDeletion() const {
    mMessage822 fresh;
    if (!fresh.ReadMessage(path.c_str()))
        return false;
    fresh.setStatus(oldStatus);
    return fresh.StoreMessage();
}

bool MailContainer::isEarlier(const std::unique_ptr<MailContainer>& first,
                              const std::unique_ptr<MailContainer>& second) {
    // A creation time of -1 sorts before every time from 0 up. Two messages both created at 100
    // fall through to the path comparison.
    if (first->creationTime != second->creationTime)
        return first->creationTime < second->creationTime;
    return first->path < second->path;
}

std::string MailContainer::storeKey() const {
    BPath root(storeRoot);
    std::string below = path;
    if (root.Path() != nullptr) {
        // The closing slash keeps a sibling folder from matching: with the root
        // "/boot/home/messages", "/boot/home/messages/in/5" is hashed as "in/5", but
        // "/boot/home/messages2/5" is hashed whole.
        std::string prefix = std::string(root.Path()) + "/";
        if (below.compare(0, prefix.size(), prefix) == 0)
            below.erase(0, prefix.size());
    }
    char key[24];
    snprintf(key, sizeof key, "K%016llx", static_cast<unsigned long long>(hashOf(below)));
    return key;
}
