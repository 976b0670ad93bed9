#pragma once
// A plain growable array of pointer-sized items (pointers or integers). It grows to
// count + 1 + step - ((count + 1) mod step) items when full; removal moves the last item into the
// hole, so order is not kept.
#include <cstdint>

class GrowableArray {
public:
    using Item = std::intptr_t;

    // A step below 1 is taken as 1.
    explicit GrowableArray(int step = 1) { setStep(step); }
    ~GrowableArray() { free(); }
    GrowableArray(const GrowableArray&) = delete;
    GrowableArray& operator=(const GrowableArray&) = delete;

    void append(Item value);
    void appendPointer(const void* pointer) { append(reinterpret_cast<Item>(pointer)); }
    // Overwrites the entry with the last one and drops the count; an index out of range does
    // nothing.
    void removeAt(int index);
    // Frees the items; count and capacity become 0.
    void free();

    // The step for later growth (at least 1).
    void setStep(int step) { step_ = step < 1 ? 1 : step; }

    int count() const { return count_; }
    int step() const { return step_; }
    int capacity() const { return capacity_; }
    Item* items() { return items_; }
    const Item* items() const { return items_; }
    Item at(int index) const { return items_[index]; }
    template <class T> T* pointerAt(int index) const { return reinterpret_cast<T*>(items_[index]); }

private:
    int count_ = 0;
    int step_ = 1;
    int capacity_ = 0;
    Item* items_ = nullptr;
};
