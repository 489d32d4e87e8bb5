// BNodeInfo: the "BEOS:TYPE" attribute of a node.
#include "BNodeInfo.h"

#include <cstring>

#include "BNode.h"
#include "TypeConstants.h"

namespace {

const char kTypeAttribute[] = "BEOS:TYPE";

} // namespace

BNodeInfo::BNodeInfo() : node(NULL), status(B_NO_INIT) {}

BNodeInfo::BNodeInfo(BNode* target) : node(NULL), status(B_NO_INIT) {
    SetTo(target);
}

BNodeInfo::~BNodeInfo() {}

status_t BNodeInfo::SetTo(BNode* target) {
    node = NULL;
    if (target == NULL)
        return status = B_BAD_VALUE;
    if (target->InitCheck() != B_OK)
        return status = target->InitCheck();
    node = target;
    return status = B_OK;
}

status_t BNodeInfo::InitCheck() const {
    return status;
}

status_t BNodeInfo::GetType(char* type) const {
    if (type == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    ssize_t length =
        node->ReadAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, type, B_MIME_TYPE_LENGTH);
    if (length < 0)
        return static_cast<status_t>(length);
    // A value written by other means may lack its NUL or be too long: cut it.
    size_t end = static_cast<size_t>(length) < B_MIME_TYPE_LENGTH ? static_cast<size_t>(length)
                                                                  : B_MIME_TYPE_LENGTH - 1;
    type[end] = '\0';
    return B_OK;
}

status_t BNodeInfo::SetType(const char* type) {
    if (status != B_OK)
        return status;
    if (type == NULL) {
        status_t result = node->RemoveAttr(kTypeAttribute);
        return result == B_ENTRY_NOT_FOUND ? B_OK : result;
    }
    size_t length = strnlen(type, B_MIME_TYPE_LENGTH);
    if (length >= B_MIME_TYPE_LENGTH)
        return B_BAD_VALUE;
    ssize_t written = node->WriteAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, type, length + 1);
    return written < 0 ? static_cast<status_t>(written) : B_OK;
}
