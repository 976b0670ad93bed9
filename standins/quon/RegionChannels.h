#pragma once
// The core's side of render elements. Elements register a region-channel callback in the
// core's list at the start of every frame; the renderer then samples, accumulates and reads
// each element's channel values through that callback. The renderer owns the list (and frees
// its array); elements only append to it.
#include <cstdint>

#include "standins/quon/QuonCore.h"

namespace QUtils {

class RegionChannelCallback;

// The list of region-channel callbacks: count entries in an array of capacity pointers,
// grown by whoever appends.
struct RegionChannelList {
    int count = 0;
    int step = 16;
    int capacity = 0;
    RegionChannelCallback** callbacks = nullptr;
};

// A renderer buffer of channel values, one a pixel, with the weight its values were summed
// with.
class RegionChannelBuffer {
public:
    virtual ~RegionChannelBuffer() = default;
    // The stored value of pixel `index` into out.
    virtual void getPixel(int index, void* out) = 0;

    float weight = 1.0f;
};

// The renderer's pixel filter, applied to one channel value with two filter arguments.
class RegionChannelFilter {
public:
    virtual ~RegionChannelFilter() = default;
    virtual void filter(void* value, float a, float b) = 0;
};

// What render elements are handed at registration and frame begin: the render's core, the
// list they register in, and two values of the renderer that elements only copy.
class QuonElementCore {
public:
    explicit QuonElementCore(QuonCore& core) : core_(core) {}
    ~QuonElementCore() { delete[] regionChannels_.callbacks; }
    QuonElementCore(const QuonElementCore&) = delete;
    QuonElementCore& operator=(const QuonElementCore&) = delete;

    QuonCore& core() { return core_; }
    RegionChannelList& getRegionChannels() { return regionChannels_; }

    // Copied by elements at registration.
    uint32_t channelValue = 0;
    // Copied by elements at frame begin (the frame's own value).
    uint32_t frameChannelValue = 0;

private:
    QuonCore& core_;
    RegionChannelList regionChannels_;
};

} // namespace QUtils
