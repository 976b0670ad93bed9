#pragma once
// Bitmap parameters (TYPE_BITMAP): each keeps a holder of one picture, the picture's
// description (its file name is what the scene saves) and the loaded bitmap once there is one.
// A parameter block keeps its own holder: setting a bitmap parameter copies the holder given,
// cloning a block copies its holders, and a block's holders go with the block.
#include "standins/host/BitmapInfo.h"

// The host's loaded picture (standins/host/RenderElement.h and the image I/O).
class Bitmap;

class PBBitmap {
public:
    PBBitmap() = default;
    explicit PBBitmap(const BitmapInfo& info) : bi(info) {}

    BitmapInfo bi;
    // The loaded picture, or none. The host's bitmap manager owns loaded pictures; holders only
    // point to them, so copies of a holder may show the same one. It is not saved: a loaded
    // holder has none until the picture is loaded again.
    Bitmap* bm = nullptr;
};
