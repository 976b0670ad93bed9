/*
 * Keeps pointer-sized items in one heap block, which append replaces with a larger copy when it is
 * full; removeAt fills a hole with the last item.
 */
#include "common/GrowableArray.h"

#include <cstring>

void GrowableArray::append(Item value) {
    if (count_ + 1 > capacity_) {
        const int needed = count_ + 1;
        // Count 5 and step 4 give needed 6, so the capacity becomes 8; needed 8 gives 12, a full
        // step beyond.
        const int newCapacity = needed + step_ - needed % step_;
        Item* grown = new Item[newCapacity];
        if (count_ > 0)
            std::memcpy(grown, items_, sizeof(Item) * count_);
        delete[] items_;
        items_ = grown;
        capacity_ = newCapacity;
    }
    items_[count_++] = value;
}

void GrowableArray::removeAt(int index) {
    if (index < 0 || index >= count_)
        return;
    items_[index] = items_[count_ - 1];
    --count_;
}

void GrowableArray::free() {
    delete[] items_;
    items_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}
