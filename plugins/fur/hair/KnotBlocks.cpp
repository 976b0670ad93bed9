/*
 * Hands out fixed-size elements from blocks of 1000, reusing released elements first through a
 * free list kept inside the freed elements themselves.
 */
#include "plugins/fur/hair/KnotBlocks.h"

#include <cstring>
#include <new>

void KnotBlocks::setElementSize(size_t bytes) {
    freeAll();
    // Zero stays zero, so allocate refuses; a 4-byte size on a 64-bit build becomes 8, room for
    // the link.
    elementSize_ = bytes == 0 ? 0 : (bytes < sizeof(void*) ? sizeof(void*) : bytes);
}

void* KnotBlocks::allocate() {
    if (elementSize_ == 0)
        return nullptr;
    if (void* e = takeFree())
        return e;
    // A new block goes to the head, so only the newest block ever has never-used elements.
    if (!newest_ || newest_->inUse >= kElementsPerBlock) {
        void* mem = ::operator new(kHeader + elementSize_ * kElementsPerBlock, std::nothrow);
        if (!mem)
            return nullptr;
        Block* b = static_cast<Block*>(mem);
        b->next = newest_;
        b->inUse = 0;
        newest_ = b;
    }
    unsigned char* base = reinterpret_cast<unsigned char*>(newest_) + kHeader;
    return base + elementSize_ * size_t(newest_->inUse++);
}

void KnotBlocks::release(void* element) {
    if (!element)
        return;
    // The old head is copied bytewise because elements need not be pointer-aligned.
    std::memcpy(element, &free_, sizeof free_);
    free_ = element;
}

void* KnotBlocks::takeFree() {
    void* e = free_;
    if (e)
        std::memcpy(&free_, e, sizeof free_);
    return e;
}

void KnotBlocks::freeAll() {
    while (newest_) {
        Block* next = newest_->next;
        ::operator delete(newest_);
        newest_ = next;
    }
    free_ = nullptr;
}

int KnotBlocks::blockCount() const {
    int n = 0;
    for (Block* b = newest_; b; b = b->next)
        ++n;
    return n;
}
