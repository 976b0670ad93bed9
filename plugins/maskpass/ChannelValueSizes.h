#pragma once
// Sizes in bytes of the channel value types (QUtils::ChannelValueType), as a table the library
// fills when it loads.
namespace maskpass {

constexpr int kChannelValueTypes = 6;

// The size of a value of `type`; 0 for a type outside the table.
int channelValueSize(int type);

} // namespace maskpass
