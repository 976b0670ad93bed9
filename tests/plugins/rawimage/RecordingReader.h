/*
 * Implements every RawImageReader callback by turning its arguments into one line of text appended
 * to calls, so a read pass can be compared as strings. Each callback answers 1, except the call
 * whose 1-based number equals stopAt, which answers 0.
 */
#pragma once
// A RawImageReader that records every call as a line of text, and can stop at a chosen call.
#include "plugins/rawimage/RawImageReader.h"

#include <string>
#include <vector>

namespace rawtest {

class RecordingReader : public RawImageReader {
public:
    std::vector<std::string> calls;
    // The 1-based call that answers 0; 0 for none.
    int stopAt = 0;

    int acceptTag(const int32_t* w) override {
        return log("tag " + std::to_string(w[0]) + " " + std::to_string(w[1]));
    }
    int imageSize(int width, int height, float aspect) override {
        return log("size " + std::to_string(width) + " " + std::to_string(height) + " " +
                   std::to_string(aspect));
    }
    int channelCount(int count) override { return log("count " + std::to_string(count)); }
    int channel(int index, int type, int id, const char* name) override {
        return log("channel " + std::to_string(index) + " " + std::to_string(type) + " " +
                   std::to_string(id) + " '" + name + "'");
    }
    int region(const void* data, int size, int channel, int x, int y, int width, int height, int w7,
               int w8) override {
        std::string line = "region " + std::to_string(size) + " c" + std::to_string(channel);
        for (int v : {x, y, width, height, w7, w8}) {
            line += ' ';
            line += std::to_string(v);
        }
        // A region line gives the size, the channel after "c", the six geometry words and at most
        // the first eight data bytes in brackets, for example [1,8,15,22,29,36,43,50].
        const auto* bytes = static_cast<const unsigned char*>(data);
        line += " [";
        for (int i = 0; i < size && i < 8; ++i)
            line += std::to_string(bytes[i]) + (i + 1 < size && i < 7 ? "," : "");
        return log(line + "]");
    }

private:
    int log(std::string line) {
        calls.push_back(std::move(line));
        // calls is never empty here, so with stopAt at 0 every call answers 1.
        return stopAt == static_cast<int>(calls.size()) ? 0 : 1;
    }
};

} // namespace rawtest
