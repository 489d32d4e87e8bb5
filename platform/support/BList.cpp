// An ordered list of untyped pointers that never owns what it holds.
#include "BList.h"

#include <algorithm>
#include <cassert>

// Keeps the pointers in a vector and checks an index against the count before using it, so a bad
// index gives false or null. Both ways of adding meet in the indexed AddItem, which has reserveFor
// make room before it inserts. Removal by value finds the first match and then removes by index.
// No stored pointer is dereferenced or freed, so a copied list shares its pointees with the
// source.
BList::BList(int32 blockSize) : blockSize(blockSize > 0 ? blockSize : 1) {}

BList::BList(const BList& other) = default;

BList::~BList() = default;

BList& BList::operator=(const BList& other) = default;

void BList::reserveFor(size_t count) {
    assert(blockSize > 0);
    if (count <= items.capacity())
        return;
    // At least doubled, so a long run of appends moves each item a bounded number of times.
    size_t block = static_cast<size_t>(blockSize);
    size_t wanted = std::max(count, 2 * items.capacity());
    // Rounds up to whole blocks. With a block of 3, the first append asks for 3 slots; a fourth
    // item at capacity 3 gives max(4, 6) = 6.
    items.reserve((wanted + block - 1) / block * block);
}

bool BList::AddItem(void* item, int32 index) {
    if (index < 0 || index > CountItems())
        return false;
    reserveFor(items.size() + 1);
    items.insert(items.begin() + index, item);
    return true;
}

bool BList::AddItem(void* item) {
    return AddItem(item, CountItems());
}

// A null result is ambiguous when the list holds null items; compare the index with CountItems()
// to tell them apart.
void* BList::RemoveItem(int32 index) {
    if (index < 0 || index >= CountItems())
        return nullptr;
    void* item = items[index];
    items.erase(items.begin() + index);
    return item;
}

bool BList::RemoveItem(void* item) {
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItem(index);
    return true;
}

void BList::MakeEmpty() {
    items.clear();
}

void* BList::ItemAt(int32 index) const {
    if (index < 0 || index >= CountItems())
        return nullptr;
    return items[index];
}

void* BList::FirstItem() const {
    return ItemAt(0);
}

void* BList::LastItem() const {
    // On an empty list this asks for index -1, which ItemAt turns into null.
    return ItemAt(CountItems() - 1);
}

bool BList::HasItem(void* item) const {
    return IndexOf(item) >= 0;
}

int32 BList::IndexOf(void* item) const {
    auto found = std::find(items.begin(), items.end(), item);
    return found == items.end() ? -1 : static_cast<int32>(found - items.begin());
}

int32 BList::CountItems() const {
    return static_cast<int32>(items.size());
}

bool BList::IsEmpty() const {
    return items.empty();
}
