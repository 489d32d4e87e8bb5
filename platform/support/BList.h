// An ordered list of untyped pointers that never owns what it holds.
#pragma once

#include <vector>

#include "SupportDefs.h"

class BList {
public:
    // blockSize: the slots the list grows in; it grows by at least what it holds already, so
    // appends take amortised constant time.
    explicit BList(int32 blockSize = 20);
    BList(const BList& other);
    virtual ~BList();

    BList& operator=(const BList& other);

    // False for an index outside 0..CountItems().
    bool AddItem(void* item, int32 index);
    bool AddItem(void* item);

    // The removed item, or NULL for an index out of range.
    void* RemoveItem(int32 index);
    // Removes the first occurrence of item; false when it is not in the list.
    bool RemoveItem(void* item);
    void MakeEmpty();

    // NULL for an index out of range.
    void* ItemAt(int32 index) const;
    void* FirstItem() const;
    void* LastItem() const;

    bool HasItem(void* item) const;
    // -1 when item is not in the list.
    int32 IndexOf(void* item) const;
    int32 CountItems() const;
    bool IsEmpty() const;

private:
    void reserveFor(size_t count);

    std::vector<void*> items;
    int32 blockSize;
};
