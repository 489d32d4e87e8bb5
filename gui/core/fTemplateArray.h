// The library's array of T, of a size fixed at construction, its elements default-constructed.
#pragma once

#include <cassert>
#include <memory>

template <class T> class fTemplateArray {
public:
    explicit fTemplateArray(unsigned long size) : elements(new T[size]()), size(size) {}

    fTemplateArray(const fTemplateArray&) = delete;
    fTemplateArray& operator=(const fTemplateArray&) = delete;

    // index must be below getSize(); callers check it.
    T& operator[](unsigned long index) {
        assert(index < size);
        return elements[index];
    }
    const T& operator[](unsigned long index) const {
        assert(index < size);
        return elements[index];
    }
    unsigned long getSize() const { return size; }

private:
    std::unique_ptr<T[]> elements;
    const unsigned long size;
};
