/*
 * Appends a callback pointer to a region-channel list, replacing the array with a larger one when
 * it is full or absent.
 */
#include "plugins/maskpass/RegionChannelRegistration.h"

#include <climits>
#include <cstdint>
#include <new>

namespace maskpass {

bool appendRegionChannel(QUtils::RegionChannelList& list, QUtils::RegionChannelCallback* cb) {
    if (list.count < 0 || (list.count > 0 && !list.callbacks))
        return false;
    const int64_t needed = int64_t(list.count) + 1;
    // A null array is grown even when capacity claims room, so a list with count 0 and no array
    // gets one here.
    if (needed > list.capacity || !list.callbacks) {
        const int64_t step = list.step < 1 ? 1 : list.step;
        // With count 5 and step 4, needed is 6 and capacity 6 + 4 - 2 = 8; with needed 8 it
        // becomes 8 + 4 - 0 = 12.
        const int64_t capacity = needed + step - needed % step;
        if (capacity > INT_MAX)
            return false;
        auto* grown = new (std::nothrow) QUtils::RegionChannelCallback*[size_t(capacity)];
        if (!grown)
            return false;
        for (int i = 0; i < list.count; ++i)
            grown[i] = list.callbacks[i];
        // The old entries are copied before the old array is freed, so no pointer is lost.
        delete[] list.callbacks;
        list.callbacks = grown;
        list.capacity = int(capacity);
    }
    list.callbacks[list.count] = cb;
    ++list.count;
    return true;
}

} // namespace maskpass
