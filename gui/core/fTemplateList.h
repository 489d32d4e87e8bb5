// The library's ordered list of pointers to T, which may own its items: an owning list
// deletes the items still in it when it is destroyed or emptied, never on removal. Indices
// run from 0; an index out of range is answered with null (or false), never an error, so
// walking a list means asking for items until null comes back.
//
// An owning list refuses null items and deletes each distinct item once, also one it holds
// twice, skipping any null that came in through BList's own calls. A non-owning list takes
// null items like any other.
#pragma once

#include <unordered_set>
#include <vector>

#include "BList.h"

template <class T> class fTemplateList : public BList {
public:
    explicit fTemplateList(bool ownsItems) : BList(kBlockSize), ownsItems(ownsItems) {}
    ~fTemplateList() override { deleteItems(); }

    fTemplateList(const fTemplateList&) = delete;
    fTemplateList& operator=(const fTemplateList&) = delete;

    bool addItem(T* item) {
        if (ownsItems && item == nullptr)
            return false;
        return AddItem(item);
    }
    // Inserts so that item gets index; false, adding nothing, for an index past the length.
    bool addItem(T* item, unsigned long index) {
        if ((ownsItems && item == nullptr) || index > getLength())
            return false;
        return AddItem(item, static_cast<int32>(index));
    }
    // Removes the first occurrence; false when item is not listed. The item is not deleted.
    bool removeItem(T* item) { return RemoveItem(static_cast<void*>(item)); }
    // The removed item, not deleted; null for an index out of range.
    T* removeItem(unsigned long index) {
        if (index >= getLength())
            return nullptr;
        return static_cast<T*>(RemoveItem(static_cast<int32>(index)));
    }
    T* getItem(unsigned long index) const {
        if (index >= getLength())
            return nullptr;
        return static_cast<T*>(ItemAt(static_cast<int32>(index)));
    }
    unsigned long getLength() const { return static_cast<unsigned long>(CountItems()); }
    // The index of the first occurrence, -1 when absent.
    long indexOf(const T* item) const { return IndexOf(const_cast<T*>(item)); }
    // Deletes the items if the list owns them, then empties it.
    void makeEmpty() {
        deleteItems();
        MakeEmpty();
    }

private:
    static constexpr int32 kBlockSize = 20;

    // Takes the items off the list first, so an item's destructor finds itself gone.
    void deleteItems() {
        if (!ownsItems)
            return;
        std::vector<T*> items;
        for (int32 index = 0; index < CountItems(); index++)
            items.push_back(static_cast<T*>(ItemAt(index)));
        MakeEmpty();
        std::unordered_set<T*> deleted;
        for (T* item : items) {
            if (deleted.insert(item).second)
                delete item;
        }
    }

    const bool ownsItems;
};
