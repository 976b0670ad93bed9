/*
 * Looks up the byte size of a channel value type in a table built once at load; a negative or
 * too-large type gives 0.
 */
#include "plugins/maskpass/ChannelValueSizes.h"

namespace maskpass {

namespace {

struct SizeTable {
    int sizes[kChannelValueTypes];
    SizeTable() {
        const int filled[kChannelValueTypes] = {0, 4, 12, 8, 4, 12};
        for (int i = 0; i < kChannelValueTypes; ++i)
            sizes[i] = filled[i];
    }
};

const SizeTable table;

} // namespace

int channelValueSize(int type) {
    return type >= 0 && type < kChannelValueTypes ? table.sizes[type] : 0;
}

} // namespace maskpass
