// An open file system node (file, folder or link) with its attributes: typed, named values of
// any size kept by the boot volume's attribute store, and an exclusive advisory lock.
#pragma once

#include <string>
#include <sys/stat.h>
#include <time.h>

#include "AttributeStore.h"
#include "StorageDefs.h"
#include "SupportDefs.h"
#include "entry_ref.h"
#include "node_ref.h"

class BEntry;

class BNode {
public:
    BNode();
    // A path follows a link to its target; an entry or ref names the node as it is.
    BNode(const char* path);
    BNode(const entry_ref* ref);
    BNode(const BEntry* entry);
    virtual ~BNode();
    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;

    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    virtual void Unset();
    status_t InitCheck() const;

    status_t GetStat(struct stat* st) const;
    status_t GetNodeRef(node_ref* ref) const;
    status_t GetModificationTime(time_t* mtime) const;
    // The host's birth time, else when the kit first stored the node's attributes, else the
    // earlier of modification and status change time.
    status_t GetCreationTime(time_t* ctime) const;
    status_t Sync();
    // Our extension for durable stores: gives the node its key in the attribute store now, if
    // it has none, without writing an attribute, so that a Sync() after it makes the key durable
    // before the node's attributes are committed (see AttributeStore.h, Node identity).
    status_t AssignKey();

    // An exclusive advisory lock on the node: B_BUSY while another object (in this or another
    // process) holds it. Closing the node releases it; Unlock gives B_BAD_VALUE when this
    // object holds none.
    status_t Lock();
    status_t Unlock();

    // The bytes written (length) or an error. Offset 0 replaces the whole value; a larger
    // offset patches it in place (zero bytes fill a gap). Names longer than 255 bytes give
    // B_NAME_TOO_LONG. Neither the content nor the modification time of the node changes.
    ssize_t WriteAttr(const char* name, type_code type, off_t offset, const void* buffer,
                      size_t length);
    // The bytes read from offset (at most length), or B_ENTRY_NOT_FOUND. The type is not
    // checked: the bytes come back whatever type they were written with.
    ssize_t ReadAttr(const char* name, type_code type, off_t offset, void* buffer,
                     size_t length) const;
    status_t RemoveAttr(const char* name);
    status_t GetAttrInfo(const char* name, attr_info* info) const;
    // Names in byte order, one per call into a buffer of B_ATTR_NAME_LENGTH bytes;
    // B_ENTRY_NOT_FOUND after the last. Attributes added or removed meanwhile are seen or
    // skipped according to their place in that order.
    status_t GetNextAttrName(char* buffer);
    status_t RewindAttrs();

protected:
    // Takes over an open descriptor (BFile, BDirectory); hostPath, when given, receives the
    // node's host path as the descriptor tells it (empty when the host cannot tell).
    status_t adopt(int fd, bool pathOnly, std::string* hostPath = NULL);
    int descriptor() const { return handle.fd; }

    status_t status;

private:
    status_t openPath(const std::string& path, bool traverse);
    // The store that keeps the node's attributes and the key the node carries (key may be
    // NULL). NULL, with *result set, for an unset node, a bad name (in the form with one), a
    // node without a key (B_ENTRY_NOT_FOUND: it has no attributes) or a store that cannot open.
    storage::AttributeStore* attributeStore(storage::NodeKey* key, status_t* result) const;
    storage::AttributeStore* attributeStore(const char* name, storage::NodeKey* key,
                                            status_t* result) const;

    friend class BAttributeBatch;

    storage::NodeHandle handle;
    storage::KeyMemo keyMemo;    // the node's key in the store's open write transaction
    std::string attributeCursor; // name GetNextAttrName gave last; "" before the first
    bool locked;
};
