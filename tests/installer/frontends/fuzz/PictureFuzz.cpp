// Fuzz entry of the wizard's pictures: the input is an image entry as extraction hands it out
// (its bytes and a NUL that its length does not count). A picture the wizard takes for whole
// must decode into exactly its width x height pixels, read from inside the entry; one it
// refuses shows nothing.
#include "FuzzSupport.h"
#include "installer/frontends/WizardPicture.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX)
        return 0;
    // Exactly the entry's bytes and its NUL, so that a read past them is found.
    std::unique_ptr<unsigned char[]> entry(new unsigned char[size + 1]);
    if (size > 0) // an empty input may come with no buffer at all
        std::memcpy(entry.get(), data, size);
    entry[size] = 0;
    const uint32_t length = static_cast<uint32_t>(size);
    if (!wizard::wholePicture(entry.get(), length))
        return 0;
    uint32_t width = 0, height = 0;
    std::memcpy(&width, data, 4);
    std::memcpy(&height, data + 4, 4);
    qkfuzz::check(8 + uint64_t{width} * height * 4 <= length);
    for (const int depth : {3, 4}) {
        int w = -1, h = -1;
        const std::vector<unsigned char> pixels = wizard::pictureRgb(entry.get(), w, h, depth);
        qkfuzz::check(w == static_cast<int>(width) && h == static_cast<int>(height));
        qkfuzz::check(pixels.size() == size_t{width} * height * static_cast<size_t>(depth));
        for (size_t i = 0; i < size_t{width} * height; ++i) {
            qkfuzz::check(pixels[i * depth] == data[8 + i * 4 + 2]);
            if (depth == 4)
                qkfuzz::check(pixels[i * depth + 3] == 255);
        }
    }
    return 0;
}
