/*
 * Turns image coordinates and a lens sample into a world ray, and maps world points back to the
 * image in the frame of position, right, up and direction. getRay picks a lens point, shapes it by
 * the aperture and aims through the pixel's point on the plane at focusDistance; project and
 * projectPoint invert the pinhole part of that mapping, and lookAt and setFrame set the frame that
 * every other method reads.
 */
#include "common/PinholeCamera.h"

#include <cmath>

namespace QUtils {

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

PinholeCamera::PinholeCamera() = default;

int PinholeCamera::getRay(double x, double y, float s1, float s2, Ray* ray, float* derivatives) {
    // Point on the lens, in units of the lens radius.
    const float s = std::sqrt(std::pow(s1, lensExponent));
    float lx;
    float ly;
    if (!blades) {
        const double a = kTwoPi * s2;
        lx = static_cast<float>(s * std::cos(a));
        ly = static_cast<float>(s * std::sin(a));
    } else {
        // Picks edge k of the n-sided polygon and blends its two corners by f, so the point lies
        // on the straight edge: n = 6, s2 = 0.5 gives h = 3, k = 3, f = 0, the corner at
        // bladeRotation + pi.
        const int n = bladeCount;
        const float h = s2 * static_cast<float>(n);
        const float k = std::floor(h);
        const float f = h - k;
        const double a0 = bladeRotation + k * kTwoPi / n;
        const double a1 = bladeRotation + (k + 1.0) * kTwoPi / n;
        lx = static_cast<float>(s * ((1.0f - f) * std::cos(a0) + f * std::cos(a1)));
        ly = static_cast<float>(s * ((1.0f - f) * std::sin(a0) + f * std::sin(a1)));
    }

    const float g = apertureAnisotropy;
    const float r = lensRadius;
    float ox;
    float oy;
    // Positive anisotropy widens the lens along right and narrows it along up by the same factor,
    // negative the reverse, so the product of the two scales stays 1.
    if (g > 0.0f) {
        ox = lx * r / (1.0f - g);
        oy = ly * r * (1.0f - g);
    } else {
        ox = lx * r * (1.0f + g);
        oy = ly * r / (1.0f + g);
    }

    const float focus = focusDistance;
    // The pixel's point on the focus plane minus the lens offset: at the image centre origin + w
    // is position + focus * direction for every lens sample, so all of a pixel's rays meet on that
    // plane.
    const float cx = static_cast<float>((x - imageWidth / 2.0) * horizontalScale * focus - ox);
    const float cy = static_cast<float>(focus * (y - imageHeight / 2.0) * verticalScale - oy);
    const Vector3 w = cx * right + cy * up + focus * direction;
    const float len = length(w);

    if (ray) {
        ray->origin = position + ox * right + oy * up;
        ray->direction = w / len;
    }
    if (derivatives) {
        for (int i = 0; i < 6; ++i)
            derivatives[i] = 0.0f;
        const Vector3 unit = w / len;
        const Vector3 dx = right * (focus * horizontalScale);
        const Vector3 dy = up * (focus * verticalScale);
        const float len2 = len * len;
        // Quotient rule for w / |w| with dw/dx = right * focus * horizontalScale; the lens offset
        // does not change with x or y.
        const Vector3 ddx = (len * dx - w * dot(unit, dx)) / len2;
        const Vector3 ddy = (len * dy - w * dot(unit, dy)) / len2;
        derivatives[6] = ddx.x;
        derivatives[7] = ddx.y;
        derivatives[8] = ddx.z;
        derivatives[9] = ddy.x;
        derivatives[10] = ddy.y;
        derivatives[11] = ddy.z;
    }
    return 1;
}

void PinholeCamera::project(const Vector3& point, float* x, float* y) {
    const Vector3 o = point - position;
    const float d = dot(o, direction);
    float px = 0.0f;
    float py = 0.0f;
    // Only points in front of the camera have an image; depth 0 would divide by zero.
    if (d > 0.0f) {
        px = dot(o, right) / d / horizontalScale + imageWidth / 2.0f;
        py = dot(o, up) / d / verticalScale + imageHeight / 2.0f;
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
}

void PinholeCamera::lookAt(const Vector3& p, const Vector3& target, const Vector3& upHint) {
    position = p;
    direction = normalize(target - p);
    // The second cross product makes up perpendicular even when upHint is not; an upHint parallel
    // to the view gives zero right and up, since normalize keeps the zero vector.
    right = normalize(cross(direction, upHint));
    up = normalize(cross(right, direction));
}

void PinholeCamera::setFrame(const Vector3& p, const Vector3& d, const Vector3& u,
                             const Vector3& r) {
    position = p;
    direction = d;
    up = u;
    right = r;
}

void PinholeCamera::setValues(uint32_t a, uint32_t b, uint32_t c) {
    values[0] = a;
    values[1] = b;
    values[2] = c;
}

float PinholeCamera::getDepth(const Vector3& point) {
    return dot(point - position, direction);
}

Vector3 PinholeCamera::projectPoint(const Vector3& point) {
    const Vector3 o = point - position;
    const float a = dot(o, right);
    const float b = dot(o, up);
    const float c = dot(o, direction);
    return {imageWidth / 2.0f + a / (c * horizontalScale),
            imageHeight / 2.0f + b / (c * verticalScale), 1.0f / c};
}

} // namespace QUtils
