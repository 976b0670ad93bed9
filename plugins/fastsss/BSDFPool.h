#pragma once
// Per-thread free lists of pooled shading objects: one singly linked list (through the
// object's `next`) a render thread, so a thread takes and gives back objects without a lock.
// Made at render begin for the render's thread count and emptied at render end.
//
// An object taken for a thread the lists do not have (or outside a render, by a caller that
// allows it) is not pooled: giving it back deletes it instead of touching a list. T's `next`
// may be typed as a base of T; every object on a list is a T.
#include <new>

namespace fastsss {

template <class T> class BSDFPool {
public:
    BSDFPool() = default;
    ~BSDFPool() { clear(); }
    BSDFPool(const BSDFPool&) = delete;
    BSDFPool& operator=(const BSDFPool&) = delete;

    // Frees every pooled object and the lists, then makes `threads` empty lists (none when
    // threads < 1 or the array cannot be allocated).
    void reset(int threads) {
        clear();
        if (threads < 1)
            return;
        heads_ = new (std::nothrow) T*[size_t(threads)]();
        if (heads_)
            threads_ = threads;
    }
    // Frees every pooled object and the lists; the thread count becomes 0.
    void clear() {
        for (int i = 0; i < threads_; ++i) {
            T* o = heads_[i];
            while (o) {
                T* next = static_cast<T*>(o->next);
                delete o;
                o = next;
            }
        }
        delete[] heads_;
        heads_ = nullptr;
        threads_ = 0;
    }

    bool hasLists() const { return heads_ != nullptr; }
    int threads() const { return threads_; }

    // The head of the thread's list, popped, or a new object when the list is empty or the
    // thread has none; none when allocation fails.
    T* take(int thread) {
        if (owns(thread) && heads_[thread]) {
            T* o = heads_[thread];
            heads_[thread] = static_cast<T*>(o->next);
            o->next = nullptr;
            return o;
        }
        return new (std::nothrow) T;
    }
    // Pushes the object on the thread's list, or deletes it when the thread has no list.
    void give(int thread, T* o) {
        if (!o)
            return;
        if (!owns(thread)) {
            delete o;
            return;
        }
        o->next = heads_[thread];
        heads_[thread] = o;
    }

    // Objects waiting on the thread's list.
    int pooled(int thread) const {
        int n = 0;
        if (owns(thread))
            for (T* o = heads_[thread]; o; o = static_cast<T*>(o->next))
                ++n;
        return n;
    }

private:
    bool owns(int thread) const { return heads_ && thread >= 0 && thread < threads_; }

    T** heads_ = nullptr;
    int threads_ = 0;
};

} // namespace fastsss
