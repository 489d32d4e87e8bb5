// One message of a POP3 mailbox: its file, creation time and deletion mark, and the message
// read from the file at its first use by UIDL or TOP.
#pragma once

#include <memory>
#include <string>
#include <time.h>

#include "SupportDefs.h"
#include "entry_ref.h"
#include "mMessage822.h"

class sSocket;

class MailContainer {
public:
    // A query's result whose folder is at folderPath; NULL when its file is gone. One look at
    // the file gives its size at login and its creation time (as BEntry::GetCreationTime
    // gives it; -1 when unavailable).
    static std::unique_ptr<MailContainer> forResult(const entry_ref& ref,
                                                    const std::string& folderPath);
    MailContainer(const entry_ref& ref, std::string path, uint64 size, time_t creationTime);

    MailContainer(const MailContainer&) = delete;
    MailContainer& operator=(const MailContainer&) = delete;

    // The file's size in bytes, taken afresh; 0 when it is gone.
    uint64 getSize() const;
    // The size found when the mailbox was built.
    uint64 getSizeAtLogin() const { return sizeAtLogin; }
    // Reads the file on the first call; the message, or NULL when it could not be read. Later
    // calls do not read again.
    mMessage822* getMail();
    // Whether the file's text has no Message-ID of its own (getMail made one up), as of the
    // last getMail.
    bool hasMadeMessageID() const { return madeMessageID; }
    // Reads the file afresh: "+OK message follows" and the message ending with ".", or
    // "-ERR could not lock mail" when it cannot be read. False when a send failed.
    bool deliver(sSocket* socket) const;
    // Reads the file afresh and stores it with the status "Old" (the file stays); false when
    // it cannot be read or stored.
    bool processDeletion() const;
    // Earlier creation time first, then by path, so equal times keep a stable order.
    static bool isEarlier(const std::unique_ptr<MailContainer>& first,
                          const std::unique_ptr<MailContainer>& second);

    bool isDeleted() const { return deleted; }
    void setDeleted(bool marked) { deleted = marked; }
    const entry_ref& getEntry() const { return entry; }
    time_t getCreationTime() const { return creationTime; }
    // The host path of the file.
    const std::string& getPath() const { return path; }
    // "K" and 16 hexadecimal digits of a hash of the path below the message store's root:
    // the same for the same file at every login.
    std::string storeKey() const;

private:
    entry_ref entry;
    std::string path;
    time_t creationTime;
    uint64 sizeAtLogin;
    bool deleted = false;
    std::unique_ptr<mMessage822> message; // made by the first getMail
    bool readable = false;
    bool loaded = false;
    bool madeMessageID = false;
};
