#pragma once
// Colour elements made from the template alone, for the template's tests: one whose block has
// every parameter the template reads (0-5, 8, 21) and a bare one with neither 8, 21 nor a name.
// Also a channel buffer and a filter of the renderer, as the channel operations see them.
#include <vector>

#include "plugins/maskpass/QuonColorElement.h"

namespace maskpasstest {

enum BlockKind { kFullBlock, kBareBlock };

class TestColorElement : public QuonColorElement<MaxRenderElement> {
public:
    TestColorElement(ClassDesc2* cd) : QuonColorElement(cd, "Test track") {}
    ~TestColorElement() override { ++destroyed; }
    Bitmap* GetOutputBitmap() override {
        PBBitmap* holder = nullptr;
        GetPBBitmap(holder);
        return holder ? holder->bm : nullptr;
    }
    int getSampleChannel() override { return 7; }

    // How many test elements were destroyed whole (counted by the most derived destructor).
    static inline int destroyed = 0;
};

// The descriptor of the full or the bare test element.
ClassDesc2* testElementDesc(BlockKind kind);
// A new element of that kind (through its descriptor).
TestColorElement* newTestElement(BlockKind kind);

class PixelBuffer : public QUtils::RegionChannelBuffer {
public:
    explicit PixelBuffer(int n) : pixels(size_t(n)) {}
    void getPixel(int index, void* out) override {
        ++reads;
        *static_cast<QUtils::ChannelColor*>(out) = pixels.at(size_t(index));
    }
    std::vector<QUtils::ChannelColor> pixels;
    int reads = 0;
};

// Scales the value by a and adds b to every component.
class ScaleFilter : public QUtils::RegionChannelFilter {
public:
    void filter(void* value, float a, float b) override {
        auto* c = static_cast<QUtils::ChannelColor*>(value);
        c->r = c->r * a + b;
        c->g = c->g * a + b;
        c->b = c->b * a + b;
        ++calls;
    }
    int calls = 0;
};

} // namespace maskpasstest
