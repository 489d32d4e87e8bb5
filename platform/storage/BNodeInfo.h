// A node's file type: the MIME type string kept in its "BEOS:TYPE" attribute.
#pragma once

#include "StorageDefs.h"
#include "SupportDefs.h"

class BNode;

class BNodeInfo {
public:
    BNodeInfo();
    // The node must stay alive while this object uses it.
    BNodeInfo(BNode* node);
    virtual ~BNodeInfo();

    status_t SetTo(BNode* node);
    status_t InitCheck() const;

    // type holds B_MIME_TYPE_LENGTH bytes; B_ENTRY_NOT_FOUND when the node has no type.
    status_t GetType(char* type) const;
    // Stored with its NUL as B_MIME_STRING_TYPE; NULL removes the type. B_BAD_VALUE for a type
    // of B_MIME_TYPE_LENGTH bytes or more.
    status_t SetType(const char* type);

private:
    BNode* node;
    status_t status;
};
