// The base of the message filters that move the first value of one type from one field to
// another: the value is appended behind any values already under the new name, further
// values of the old field stay. Script methods "From" and "To" (strings) set the two names.
#pragma once

#include "BMessage.h"
#include "Errors.h"
#include "OptionalText.h"
#include "fMessageFilter.h"

class fRenameFilter : public fMessageFilter {
public:
    fRenameFilter() = default;
    fRenameFilter(const char* from, const char* to);
    explicit fRenameFilter(fClassInfoDummy2 tag) : fMessageFilter(tag) {}
    ~fRenameFilter() override;

    VORN_ABSTRACT_CLASS_INFO(fRenameFilter, fMessageFilter)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Each keeps a copy (null unsets the name).
    void setFromName(const char* name);
    void setToName(const char* name);

protected:
    // Moves the first value that find(message, name, index, &value) reads from the from
    // field to the to field with add(message, name, value), then removes it from the from
    // field. False, changing nothing, for a null message, an
    // unset name, a from field without such a value, or an add that fails (the to field holds
    // another type).
    template <class Value, class Find, class Add>
    bool moveFirstValue(BMessage* message, Find find, Add add) const {
        if (message == nullptr || !fromName || !toName)
            return false;
        Value value{};
        if (find(message, fromName->c_str(), 0, &value) != B_OK)
            return false;
        if (add(message, toName->c_str(), value) != B_OK)
            return false;
        message->RemoveData(fromName->c_str(), 0);
        return true;
    }

private:
    OptionalText fromName;
    OptionalText toName;
};
