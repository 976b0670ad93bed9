/*
 * Reads a raw image file from a stream. It checks the header magic, then walks the tags one after
 * another from the end of the header. The first size tag allocates a 64-bit storage, and
 * three-float colour or alpha regions are written into it. loadQNImg owns that storage until every
 * tag has been read and deletes it on any failure. Each next tag is reached by seeking past the
 * current tag's size word, not by how much of its payload was read.
 */
#include "plugins/rawimage/QNImgLoader.h"

#include "common/PStream.h"
#include "plugins/rawimage/PixelConvert.h"
#include "plugins/rawimage/RIFileIO.h"
#include "plugins/rawimage/RIFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace rawimage {

namespace {

// The largest side that fits the WORD width and height of the info.
constexpr int kMaxSide = 65535;

bool isColourChannel(int32_t id) {
    return id == 1 || id == 126;
}
bool isAlphaChannel(int32_t id) {
    return id == 2 || id == 125;
}

// Writes the region's pixels (three floats each, row by row) into the storage, clipped to it.
// Components a channel does not set stay as they are. False when memory runs out.
bool compose(BitmapStorage& storage, const float* pixels, int32_t channelId, int32_t x, int32_t y,
             int32_t width, int32_t height) {
    const int64_t x0 = std::max<int64_t>(x, 0);
    // Horizontal clipping: x -3, width 10 and storage width 5 give x0 0, x1 5 and count 5, with
    // each source row starting 3 pixels in.
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, storage.Width());
    if (x0 >= x1)
        return true;
    const int count = static_cast<int>(x1 - x0);
    std::unique_ptr<BMM_Color_64[]> line(new (std::nothrow) BMM_Color_64[count]);
    if (!line)
        return false;
    for (int32_t i = 0; i < height; ++i) {
        const int64_t row = int64_t(y) + i;
        if (row < 0 || row >= storage.Height())
            continue;
        // A row the storage cannot supply is skipped, not treated as a failure.
        if (!storage.GetPixels(static_cast<int>(x0), static_cast<int>(row), count, line.get()))
            continue;
        // Skips i full rows of width pixels plus the x0 - x clipped pixels, at three floats each.
        const float* source = pixels + (int64_t(i) * width + (x0 - x)) * 3;
        for (int j = 0; j < count; ++j, source += 3) {
            BMM_Color_64& p = line[j];
            // Colour regions set only r, g and b, and alpha regions set only a, so a colour and an
            // alpha region over one area combine.
            if (isColourChannel(channelId)) {
                p.r = toWord(source[0]);
                p.g = toWord(source[1]);
                p.b = toWord(source[2]);
            } else {
                p.a = meanToWord(source[0], source[1], source[2]);
            }
        }
        storage.PutPixels(static_cast<int>(x0), static_cast<int>(row), count, line.get());
    }
    return true;
}

// Reads a three-float region's payload and composes it. 0 or kLoadGeneric.
int readRegion(PStream& stream, BitmapStorage& storage, const int32_t* w) {
    // w[1] counts the tag header too, so the payload is what follows it.
    const int64_t payload = w[1] - kTagHeaderSize;
    if (!regionFills(w[5], w[6], 12, payload))
        return kLoadGeneric;
    // An empty region has nothing to compose.
    if (payload == 0)
        return 0;
    std::unique_ptr<float[]> pixels(new (std::nothrow) float[payload / 4]);
    if (!pixels)
        return kLoadGeneric;
    bool complete = false;
    // A short read counts as a failure, just as an error does.
    if (readExact(&stream, pixels.get(), static_cast<int>(payload), &complete) != 0 || !complete)
        return kLoadGeneric;
    return compose(storage, pixels.get(), w[2], w[3], w[4], w[5], w[6]) ? 0 : kLoadGeneric;
}

int readTags(PStream& stream, BitmapInfo& info, BitmapManager* manager, BitmapStorage& storage) {
    // The file size bounds every tag checked below.
    const int64_t fileSize = stream.getSize();
    if (fileSize < 0)
        return kLoadGeneric;
    bool allocated = false;
    // Tags begin right after the file header.
    int64_t position = kHeaderSize;
    for (;;) {
        unsigned char bytes[kTagHeaderSize];
        int done = 0;
        // A read of zero bytes ends the walk; whether that is really the end is checked after the
        // loop.
        if (stream.read(bytes, kTagHeaderSize, &done) != 0 || done == 0)
            break;
        int32_t w[kTagWords];
        for (int i = 0; i < kTagWords; ++i)
            w[i] = getInt32(bytes + 4 * i);
        // A partial tag header, or a size that tagFits rejects for this position and file size,
        // fails the load.
        if (done != kTagHeaderSize || !tagFits(position, w[1], fileSize))
            return kLoadGeneric;
        // Only the first size tag allocates. Region tags before it are skipped, and later size
        // tags are ignored like any other tag.
        if (w[0] == TAG_SIZE && !allocated) {
            if (w[2] <= 0 || w[2] > kMaxSide || w[3] <= 0 || w[3] > kMaxSide)
                return BMMIOERR_BAD_FORMAT;
            info.SetWidth(static_cast<WORD>(w[2]));
            info.SetHeight(static_cast<WORD>(w[3]));
            info.SetType(BMM_TRUE_64);
            info.SetCustWidth(0);
            info.SetCustHeight(0);
            if (!storage.Allocate(&info, manager, BMM_OPEN_RW))
                return BMMIOERR_MEMORY;
            allocated = true;
        } else if (w[0] == TAG_3FLOAT && allocated &&
                   (isColourChannel(w[2]) || isAlphaChannel(w[2]))) {
            if (int rc = readRegion(stream, storage, w))
                return rc;
        }
        // The next tag is found from this tag's size word, whatever the region read consumed.
        position += w[1];
        if (seekTo(&stream, position) != 0)
            return kLoadGeneric;
    }
    // The tags must end exactly at the file's end.
    if (!stream.atEnd())
        return kLoadGeneric;
    // A file without a size tag is a bad format.
    return allocated ? 0 : BMMIOERR_BAD_FORMAT;
}

} // namespace

int loadQNImg(PStream& stream, BitmapInfo& info, BitmapManager* manager, BitmapStorage** storage) {
    *storage = nullptr;
    // Reads from the start whatever the stream's position was.
    if (seekTo(&stream, 0) != 0)
        return kLoadGeneric;
    unsigned char header[kHeaderSize];
    bool complete = false;
    if (readExact(&stream, header, kHeaderSize, &complete) != 0)
        return kLoadGeneric;
    // A failed read is generic, but a short header or wrong magic is a bad format.
    if (!complete || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return BMMIOERR_BAD_FORMAT;
    BitmapStorage* made = BMMCreateStorage(manager, BMM_TRUE_64);
    if (!made)
        return BMMIOERR_MEMORY;
    if (int rc = readTags(stream, info, manager, *made)) {
        // On failure the storage is deleted and *storage stays null.
        made->DeleteThis();
        return rc;
    }
    // The storage takes the width, height and type that readTags set on info.
    made->bi.CopyImageInfo(info);
    *storage = made;
    return 0;
}

} // namespace rawimage
