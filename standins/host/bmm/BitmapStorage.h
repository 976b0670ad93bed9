#pragma once
// Pixel storage of the host's image manager. Only the 16-bit RGBA type (BMM_TRUE_64) exists
// here. The manager can be told to refuse allocations, as a host whose memory runs out would.
#include "standins/host/BitmapInfo.h"
#include "standins/host/WinTypes.h"
#include "standins/host/bmm/ImageIOCodes.h"

#include <cstddef>

struct BMM_Color_64 {
    WORD r, g, b, a;
};

class BitmapManager {
public:
    // Storages larger than this (in bytes) are refused; 0 refuses every allocation.
    void SetAllocationLimit(size_t bytes) { limit_ = bytes; }
    size_t AllocationLimit() const { return limit_; }

private:
    size_t limit_ = size_t(1) << 30;
};

class BitmapStorage {
public:
    BitmapStorage(BitmapManager* manager, int type);
    ~BitmapStorage();
    BitmapStorage(const BitmapStorage&) = delete;
    BitmapStorage& operator=(const BitmapStorage&) = delete;

    int Type() const { return type_; }
    BitmapManager* Manager() const { return manager_; }

    // Allocates bi's width x height pixels, all components 0, dropping earlier pixels; the
    // storage's information takes bi's. 1 on success; 0 for an empty size, when the manager
    // refuses the size or memory runs out (the storage then holds no pixels).
    int Allocate(BitmapInfo* bi, BitmapManager* manager, int openMode);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int OpenMode() const { return openMode_; }

    // count pixels of row y from column x. 1, or 0 (nothing copied) when the segment is not
    // wholly inside the allocated image or count is not positive.
    int GetPixels(int x, int y, int count, BMM_Color_64* pixels) const;
    int PutPixels(int x, int y, int count, const BMM_Color_64* pixels);

    // The storage's picture information.
    BitmapInfo bi;

    void DeleteThis() { delete this; }

private:
    bool inside(int x, int y, int count) const;

    BitmapManager* manager_;
    int type_;
    int openMode_ = BMM_NOT_OPEN;
    int width_ = 0;
    int height_ = 0;
    BMM_Color_64* pixels_ = nullptr;
};

// A new storage of the type through the manager; null for a type the host does not have.
BitmapStorage* BMMCreateStorage(BitmapManager* manager, UINT type);
