#pragma once
// Composes a 16-bit RGBA picture from a raw image file: the first size tag gives the size, and
// the three-float region tags of the colour channels (ids 1 and 126) and the alpha channels
// (2 and 125) give the pixels; every other tag is skipped. Regions are clipped to the picture.
#include "standins/host/bmm/BitmapIO.h"

class PStream;

namespace rawimage {

// The result when the file cannot be read as it should: a failing read or seek, a tag cut
// short or running past the end, a region whose size disagrees with its tag.
inline constexpr int kLoadGeneric = -1;

// Reads the stream from its start. 0 with *storage set to a new storage that holds the picture
// and info's properties (width, height, type BMM_TRUE_64, custom values 0); otherwise
// kLoadGeneric, BMMIOERR_BAD_FORMAT (wrong or short header, no size tag, a width or height
// <= 0 or > 65535) or BMMIOERR_MEMORY (no storage), and no storage.
int loadQNImg(PStream& stream, BitmapInfo& info, BitmapManager* manager, BitmapStorage** storage);

} // namespace rawimage
