#pragma once
// The receiver that RIFile::ReadAll drives, tag by tag. Every operation answers nonzero to go on
// and 0 to stop the read (ReadAll then fails).
#include <cstdint>

// The five operations are the interface's only slots; readers are never deleted through it.
class RawImageReader {
public:
    // Called first for every tag with its 40-byte header (ten words).
    virtual int acceptTag(const int32_t* header) = 0;
    // An image-size tag.
    virtual int imageSize(int width, int height, float pixelAspect) = 0;
    // A channel list: its count, then one channel() call a record.
    virtual int channelCount(int count) = 0;
    // name is always terminated (at most 63 characters).
    virtual int channel(int index, int dataType, int channelId, const char* name) = 0;
    // A region tag's pixels: byteSize bytes, width x height values row by row. The buffer is
    // valid for the call only.
    virtual int region(const void* data, int byteSize, int channelIndex, int x, int y, int width,
                       int height, int w7, int w8) = 0;

protected:
    ~RawImageReader() = default;
};
