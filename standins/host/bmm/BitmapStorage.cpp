/*
 * Each storage owns one malloc'd block of 8-byte RGBA pixels, stored row by row with width pixels
 * per row. Allocate frees any earlier block, checks the byte size against the manager's limit,
 * then zero-fills the new block. Pixel access copies one row segment at a time after a bounds
 * check.
 */
#include "standins/host/bmm/BitmapStorage.h"

#include <cstdlib>
#include <cstring>

BitmapStorage::BitmapStorage(BitmapManager* manager, int type) : manager_(manager), type_(type) {}

BitmapStorage::~BitmapStorage() {
    std::free(pixels_);
}

int BitmapStorage::Allocate(BitmapInfo* info, BitmapManager* manager, int openMode) {
    std::free(pixels_);
    pixels_ = nullptr;
    // State is cleared before any check, so a failed Allocate leaves the storage with no pixels.
    width_ = height_ = 0;
    if (!info || info->Width() == 0 || info->Height() == 0)
        return 0;
    const size_t count = size_t(info->Width()) * info->Height();
    // A manager passed in here wins over the one given at construction; with neither, no size
    // limit applies.
    BitmapManager* m = manager ? manager : manager_;
    // For example, 1024 x 1024 pixels at 8 bytes each is 8 MiB, under the default 1 GiB limit.
    if (m && count * sizeof(BMM_Color_64) > m->AllocationLimit())
        return 0;
    pixels_ = static_cast<BMM_Color_64*>(std::calloc(count, sizeof(BMM_Color_64)));
    if (!pixels_)
        return 0;
    width_ = info->Width();
    height_ = info->Height();
    openMode_ = openMode;
    bi.CopyImageInfo(*info);
    return 1;
}

bool BitmapStorage::inside(int x, int y, int count) const {
    // Testing count <= width_ - x keeps the segment within one row without computing x + count.
    return pixels_ && count > 0 && x >= 0 && y >= 0 && y < height_ && x < width_ &&
           count <= width_ - x;
}

int BitmapStorage::GetPixels(int x, int y, int count, BMM_Color_64* pixels) const {
    if (!pixels || !inside(x, y, count))
        return 0;
    std::memcpy(pixels, pixels_ + size_t(y) * width_ + x, size_t(count) * sizeof(BMM_Color_64));
    return 1;
}

int BitmapStorage::PutPixels(int x, int y, int count, const BMM_Color_64* pixels) {
    if (!pixels || !inside(x, y, count))
        return 0;
    std::memcpy(pixels_ + size_t(y) * width_ + x, pixels, size_t(count) * sizeof(BMM_Color_64));
    return 1;
}

BitmapStorage* BMMCreateStorage(BitmapManager* manager, UINT type) {
    if (type != BMM_TRUE_64)
        return nullptr;
    return new BitmapStorage(manager, BMM_TRUE_64);
}
