#pragma once
// An off-screen drawing area for the painter (software OpenGL into memory), for tests and
// benchmarks that must run without a display.
#include <cstdint>
#include <vector>

#include "viewer/GLPainter.h"

namespace lumascope {

class OffscreenSurface : public GLSurface {
public:
    // RGBA colour, 32 depth bits, 8 stencil bits.
    OffscreenSurface(int width, int height);
    ~OffscreenSurface() override;
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    bool valid() const { return context_ != nullptr; }
    bool makeCurrent() override;
    void present() override {}
    void releaseCurrent() override;
    void size(int& width, int& height) override;

    // The pixel at (x, y), y counted from the top row. Valid after the frame ended.
    struct Pixel {
        uint8_t r, g, b, a;
    };
    Pixel pixel(int x, int y) const;

private:
    void* context_ = nullptr;
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

} // namespace lumascope
