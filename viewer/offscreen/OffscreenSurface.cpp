/*
 * Wraps an OSMesa context that renders RGBA bytes into a buffer owned by this object, four bytes
 * per pixel, sized once at construction. makeCurrent binds the context to that buffer and fails
 * when context creation failed; pixel then reads the result back with the y axis flipped.
 */
#include "viewer/offscreen/OffscreenSurface.h"

#include <GL/osmesa.h>

namespace lumascope {

OffscreenSurface::OffscreenSurface(int width, int height)
    : width_(width), height_(height), pixels_(size_t(width) * size_t(height) * 4) {
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 32, 8, 0, nullptr);
}

OffscreenSurface::~OffscreenSurface() {
    if (context_)
        OSMesaDestroyContext(static_cast<OSMesaContext>(context_));
}

bool OffscreenSurface::makeCurrent() {
    if (!context_)
        return false;
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(context_), pixels_.data(), GL_UNSIGNED_BYTE,
                             width_, height_) == GL_TRUE;
}

void OffscreenSurface::releaseCurrent() {
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
}

void OffscreenSurface::size(int& width, int& height) {
    width = width_;
    height = height_;
}

// Out-of-range coordinates give an all-zero pixel; with height 4, y = 0 reads buffer row 3.
OffscreenSurface::Pixel OffscreenSurface::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return Pixel{0, 0, 0, 0};
    // Rows are stored bottom-up.
    const uint8_t* p = &pixels_[(size_t(height_ - 1 - y) * size_t(width_) + size_t(x)) * 4];
    return Pixel{p[0], p[1], p[2], p[3]};
}

} // namespace lumascope
