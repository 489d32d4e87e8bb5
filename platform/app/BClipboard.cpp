// Clipboards: one shared record per name, holding the committed data and the lock.
#include "BClipboard.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "BLocker.h"
#include "BMessage.h"

struct BClipboard::Shared {
    std::string name;
    BLocker lock;
    BMessage committed; // guarded by lock
};

namespace {

BClipboard systemClipboard("system");

} // namespace

BClipboard* be_clipboard = &systemClipboard;

namespace {

constexpr const char* kSystemName = "system";
constexpr const char* kTextType = "text/plain";

std::atomic<BClipboard::DisplayHook*> displayHook{nullptr};

} // namespace

void BClipboard::setDisplayHook(DisplayHook* hook) {
    displayHook = hook;
}

std::shared_ptr<BClipboard::Shared> BClipboard::sharedFor(const char* name) {
    struct Clipboards {
        std::mutex mutex;
        // Guarded by mutex. Records stay for the life of the process, so data committed
        // through one object is still there for the next object of that name.
        std::map<std::string, std::shared_ptr<Shared>> byName;
    };
    // Never destroyed, so clipboards destroyed while the process exits still find it.
    static Clipboards* all = new Clipboards;

    std::string key = name != NULL ? name : "";
    std::lock_guard<std::mutex> lock(all->mutex);
    std::shared_ptr<Shared>& record = all->byName[key];
    if (record == nullptr) {
        record = std::make_shared<Shared>();
        record->name = key;
    }
    return record;
}

BClipboard::BClipboard(const char* name)
    : shared(sharedFor(name)), data(std::make_unique<BMessage>()), lockDepth(0) {}

BClipboard::~BClipboard() {}

const char* BClipboard::Name() const {
    return shared->name.c_str();
}

bool BClipboard::Lock() {
    if (!shared->lock.Lock())
        return false;
    if (lockDepth++ == 0) {
        DisplayHook* hook = displayHook.load();
        std::string text;
        if (hook != nullptr && shared->name == kSystemName && hook->fetch(&text)) {
            shared->committed.MakeEmpty();
            shared->committed.AddData(kTextType, B_MIME_TYPE, text.data(),
                                      static_cast<ssize_t>(text.size()), false);
        }
        *data = shared->committed;
    }
    return true;
}

void BClipboard::Unlock() {
    if (!IsLocked())
        return;
    lockDepth--;
    shared->lock.Unlock();
}

bool BClipboard::IsLocked() const {
    return shared->lock.IsLocked() && lockDepth > 0;
}

status_t BClipboard::Clear() {
    if (!IsLocked())
        return B_NOT_ALLOWED;
    data->MakeEmpty();
    return B_OK;
}

status_t BClipboard::Commit() {
    if (!IsLocked())
        return B_NOT_ALLOWED;
    shared->committed = *data;
    if (DisplayHook* hook = displayHook.load(); hook != nullptr && shared->name == kSystemName)
        hook->committed(shared->committed);
    return B_OK;
}

BMessage* BClipboard::Data() const {
    return IsLocked() ? data.get() : NULL;
}
