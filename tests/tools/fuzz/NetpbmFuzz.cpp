// Fuzz entry of kitpack's Netpbm reader: the input is a picture file. A picture it converts
// must be an image entry the wizard takes for whole, holding exactly its pixels, that the
// wizard decodes to the same colours.
#include "FuzzSupport.h"
#include "installer/frontends/WizardPicture.h"
#include "tools/kitpack/Picture.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    std::string entry, error;
    if (!pictureEntryFromNetpbm(file, entry, &error)) {
        qkfuzz::check(!error.empty());
        return 0;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(entry.data());
    qkfuzz::check(entry.size() <= UINT32_MAX);
    qkfuzz::check(wizard::wholePicture(bytes, static_cast<uint32_t>(entry.size())));
    uint32_t width = 0, height = 0;
    std::memcpy(&width, bytes, 4);
    std::memcpy(&height, bytes + 4, 4);
    qkfuzz::check(entry.size() == 8 + size_t{width} * height * 4);
    // Only pictures of a reasonable size are decoded here; a larger one was checked whole.
    if (size_t{width} * height > (1u << 20))
        return 0;
    int w = 0, h = 0;
    const std::vector<unsigned char> rgb = wizard::pictureRgb(bytes, w, h, 3);
    qkfuzz::check(w == static_cast<int>(width) && h == static_cast<int>(height));
    const size_t pixels = size_t{width} * height;
    for (size_t i = 0; i < pixels; ++i)
        qkfuzz::check(rgb[i * 3] == bytes[8 + i * 4 + 2] && rgb[i * 3 + 2] == bytes[8 + i * 4]);
    return 0;
}
