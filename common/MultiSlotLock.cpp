#include "common/MultiSlotLock.h"

#include "platform/os/Sleep.h"

MultiSlotLock::MultiSlotLock() {
    main_.initSpin();
}

MultiSlotLock::~MultiSlotLock() {
    freeSlots();
    main_.destroy();
}

void MultiSlotLock::freeSlots() {
    for (int i = 0; i < slotCount_; ++i)
        slots_[i].section.destroy();
    delete[] slots_;
    slots_ = nullptr;
    slotCount_ = 0;
}

void MultiSlotLock::setSlotCount(int n) {
    freeSlots();
    if (n < 1)
        n = 1;
    slots_ = new Slot[n];
    for (int i = 0; i < n; ++i)
        slots_[i].section.initSpin();
    slotCount_ = n;
}

void MultiSlotLock::lockShared(int slot) {
    if (!validSlot(slot)) {
        // No slot of its own: the reader holds the main section, which every writer holds.
        main_.spinEnter();
        return;
    }
    Slot& s = slots_[slot];
    s.section.spinEnter();
    ++s.readers;
    s.section.leave();
}

void MultiSlotLock::unlockShared(int slot) {
    if (!validSlot(slot)) {
        main_.leave();
        return;
    }
    Slot& s = slots_[slot];
    s.section.spinEnter();
    --s.readers;
    s.section.leave();
}

void MultiSlotLock::lockExclusive(int slot) {
    const bool own = validSlot(slot);
    int taken = 0;
    if (own) {
        // The writer's own reads through its slot must not hold it up (nor a writer on another
        // slot that waits for this one): the count is taken and cleared before the main
        // section, under the slot's section, as several writers may share a slot.
        Slot& s = slots_[slot];
        s.section.spinEnter();
        taken = s.readers;
        s.readers = 0;
        s.section.leave();
    }

    main_.spinEnter();
    if (depth_ > 0 && owner_ == slot) {
        // Nested use by the writer itself; the outermost unlock restores the outermost count.
        ++depth_;
        return;
    }
    if (own)
        slots_[slot].saved = taken;

    for (int i = 0; i < slotCount_; ++i) {
        if (i == slot)
            continue;
        Slot& s = slots_[i];
        for (;;) {
            s.section.spinEnter();
            if (s.readers == 0)
                break;
            s.section.leave();
            os::sleep(0);
        }
    }
    ++depth_;
    owner_ = slot;
}

void MultiSlotLock::unlockExclusive(int slot) {
    if (depth_ <= 0)
        return; // not held: nothing to give back
    if (depth_-- == 1) {
        owner_ = -1;
        if (validSlot(slot)) {
            Slot& s = slots_[slot];
            s.section.spinEnter();
            s.readers = s.saved;
            s.section.leave();
        }
        for (int i = 0; i < slotCount_; ++i) {
            if (i != slot)
                slots_[i].section.leave();
        }
    }
    main_.leave();
}
