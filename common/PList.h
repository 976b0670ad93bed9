#pragma once
// A growable array that grows by a fixed step (to count + step) instead of doubling. Items are
// copied byte for byte when the array grows, so T must be trivially copyable; room beyond the
// count reads as zero.
#include <cstring>
#include <type_traits>

template <class T> class PList {
    static_assert(std::is_trivially_copyable_v<T>, "PList items are copied byte for byte");

public:
    // A step below 1 is taken as 1.
    explicit PList(int step) : step_(step < 1 ? 1 : step) {}
    virtual ~PList() { clear(); }
    PList(const PList&) = delete;
    PList& operator=(const PList&) = delete;

    virtual T* data() { return items_; }
    virtual int count() { return count_; }

    const T* data() const { return items_; }
    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int step() const { return step_; }

    T& operator[](int index) { return items_[index]; }
    const T& operator[](int index) const { return items_[index]; }

    void append(const T& item) {
        // The item may be one of the list's own, which growing frees: copy it first.
        const T copy = item;
        if (count_ >= capacity_) {
            int newCapacity = count_ + step_;
            T* grown = new T[newCapacity];
            // Zero bytes, not T's defaults: room beyond the count reads as zero for every T.
            std::memset(static_cast<void*>(grown), 0, sizeof(T) * newCapacity);
            if (count_ > 0)
                std::memcpy(static_cast<void*>(grown), items_, sizeof(T) * count_);
            delete[] items_;
            items_ = grown;
            capacity_ = newCapacity;
        }
        std::memcpy(static_cast<void*>(items_ + count_), &copy, sizeof(T));
        ++count_;
    }

    // Frees the items; count and capacity become 0.
    void clear() {
        delete[] items_;
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

private:
    T* items_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
    int step_;
};
