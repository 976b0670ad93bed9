#pragma once
// A read/write lock in which each reader thread counts itself in a slot of its own, so readers
// never contend with each other; a writer takes every slot. A slot is read through by one thread
// at a time; several writers may name the same slot (they exclude each other). The lock is
// re-entrant for a writer and a writer may read through its own slot.
//
// Slot numbers out of range are handled safely: such a reader holds the main section for its
// read (excluding writers), such a writer takes every slot.
#include "common/CriticalSection.h"

class MultiSlotLock {
public:
    MultiSlotLock();
    ~MultiSlotLock();
    MultiSlotLock(const MultiSlotLock&) = delete;
    MultiSlotLock& operator=(const MultiSlotLock&) = delete;

    // Replaces the slots with n fresh ones (at least 1). No thread may use the lock meanwhile.
    void setSlotCount(int n);
    int slotCount() const { return slotCount_; }

    void lockShared(int slot);
    void unlockShared(int slot);
    void lockExclusive(int slot);
    void unlockExclusive(int slot);

private:
    struct Slot {
        int readers = 0;
        int saved = 0;
        CriticalSection section;
    };

    bool validSlot(int slot) const { return slot >= 0 && slot < slotCount_; }
    void freeSlots();

    CriticalSection main_;
    int depth_ = 0;
    int owner_ = -1;
    int slotCount_ = 0;
    Slot* slots_ = nullptr;
};
