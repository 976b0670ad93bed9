/*
 * Turns a binary PPM (P6) or PAM (P7) file into an image entry. HeaderReader steps through the
 * header words and leaves its position at the first sample byte, and number parses the size words.
 * pictureEntryFromNetpbm then requires 8-bit samples, a non-empty size and enough sample data. It
 * writes an 8-byte header of width and height, followed by four bytes per pixel.
 */
#include "tools/kitpack/Picture.h"

#include "installer/engine/payload/ArchiveFormat.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <string>

namespace {

// Holds a reference to the file's bytes, so that string must outlive the reader.
class HeaderReader {
public:
    explicit HeaderReader(const std::string& bytes) : bytes_(bytes) {}

    // The next blank-separated word, skipping '#' comments to the end of their line.
    std::string word() {
        // Whitespace and '#' comments may alternate any number of times before a word.
        for (;;) {
            while (pos_ < bytes_.size() && std::isspace(static_cast<unsigned char>(bytes_[pos_])))
                ++pos_;
            if (pos_ < bytes_.size() && bytes_[pos_] == '#') {
                while (pos_ < bytes_.size() && bytes_[pos_] != '\n')
                    ++pos_;
                continue;
            }
            break;
        }
        size_t start = pos_;
        while (pos_ < bytes_.size() && !std::isspace(static_cast<unsigned char>(bytes_[pos_])))
            ++pos_;
        // At the end of the bytes this is empty, which the PAM loop uses to detect a missing
        // ENDHDR.
        return bytes_.substr(start, pos_ - start);
    }
    // Steps over the single blank that ends a header.
    void endHeader() {
        if (pos_ < bytes_.size())
            ++pos_;
    }
    size_t position() const { return pos_; }

private:
    const std::string& bytes_;
    size_t pos_ = 0;
};

bool number(const std::string& text, uint32_t* value) {
    // At most 9 digits, so the value stays below 10^9 and cannot overflow 32 bits.
    if (text.empty() || text.size() > 9)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    *value = v;
    return true;
}

} // namespace

bool pictureEntryFromNetpbm(const std::string& file, std::string& entry, std::string* error) {
    HeaderReader reader(file);
    const std::string magic = reader.word();
    uint32_t width = 0, height = 0, depth = 0, maxValue = 0;
    if (magic == "P6") {
        if (!number(reader.word(), &width) || !number(reader.word(), &height) ||
            !number(reader.word(), &maxValue)) {
            *error = "bad PPM header";
            return false;
        }
        depth = 3;
        // The P6 header ends with one whitespace byte after the maximum value, and the samples
        // follow it directly.
        reader.endHeader();
    } else if (magic == "P7") {
        std::map<std::string, std::string> fields;
        for (std::string key = reader.word(); key != "ENDHDR"; key = reader.word()) {
            if (key.empty()) {
                *error = "PAM header without ENDHDR";
                return false;
            }
            // A repeated key keeps its last value. A missing key reads as an empty string, which
            // number refuses.
            fields[key] = reader.word();
        }
        reader.endHeader();
        const std::string& type = fields["TUPLTYPE"];
        if (!number(fields["WIDTH"], &width) || !number(fields["HEIGHT"], &height) ||
            !number(fields["DEPTH"], &depth) || !number(fields["MAXVAL"], &maxValue) ||
            !((type == "RGB" && depth == 3) || (type == "RGB_ALPHA" && depth == 4))) {
            *error =
                "PAM header must give WIDTH, HEIGHT, MAXVAL and DEPTH 3 (RGB) or 4 (RGB_ALPHA)";
            return false;
        }
    } else {
        *error = "not a binary PPM (P6) or PAM (P7) picture";
        return false;
    }
    if (maxValue != 255) {
        *error = "picture must use 8-bit samples (maximum value 255)";
        return false;
    }
    if (width == 0 || height == 0) {
        *error = "the picture is empty (" + std::to_string(width) + "x" + std::to_string(height) +
                 "): the wizard would show nothing";
        return false;
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // The entry size must fit in 32 bits, and the bytes after the header must hold depth bytes per
    // pixel: a 2x2 RGB picture needs 12.
    if (pixels * 4 + 8 > UINT32_MAX || file.size() - reader.position() < pixels * depth) {
        *error = "picture data is missing or too large";
        return false;
    }

    entry.assign(8 + pixels * 4, '\0');
    uint8_t* out = reinterpret_cast<uint8_t*>(entry.data());
    writeLe32(out, width);
    writeLe32(out + 4, height);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(file.data() + reader.position());
    // Samples are stored in reversed colour order with alpha last, so RGB (10, 20, 30) without
    // alpha becomes 30, 20, 10, 255.
    for (uint64_t i = 0; i < pixels; ++i, in += depth) {
        uint8_t* px = out + 8 + 4 * i;
        px[0] = in[2];
        px[1] = in[1];
        px[2] = in[0];
        px[3] = depth == 4 ? in[3] : 0xFF;
    }
    return true;
}
