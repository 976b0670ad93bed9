#include "plugins/camera/LensModel.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

constexpr double kPi = double(3.1415927f);
constexpr double kTwoPi = double(6.2831855f);
constexpr double kNoRoot = 1e18;
constexpr float kMaxFieldOfView = 3.1101768f;

// The scale t of the cubic focus surface: the root of t^3 + P t - P = 0 (that
// is t - k q t^3 = 1 with P = 1 / (-k q)) nearest the undistorted t = 1;
// kNoRoot when the equation has no positive root.
double cubicDistortionScale(double P) {
    const double a = P / 3.0;
    const double h = P / 2.0;
    const double D = h * h + a * a * a;
    if (D >= 0.0) {
        // One real root (Cardano); the sign of F follows P so that no cancellation
        // occurs.
        const double F = P < 0.0 ? h - std::sqrt(D) : h + std::sqrt(D);
        const double U = F > 0.0 ? std::cbrt(F) : -std::cbrt(-F);
        return U == 0.0 ? U : U - a / U;
    }
    // Three real roots: the smallest positive one.
    const double phi = std::acos(std::clamp(h / std::sqrt(-a * a * a), -1.0, 1.0));
    const double scale = 2.0 * std::sqrt(-a);
    double best = kNoRoot;
    for (int i = 0; i <= 4; i += 2) {
        const double t = scale * std::cos((i * kPi + phi) / 3.0);
        if (t > 0.0 && t < best)
            best = t;
    }
    return best;
}

// The shift that the automatic vertical shift derives from the camera's tilt:
// the tangent of the angle between the camera's up axis and the world's zenith,
// positive when the camera looks upwards. A camera looking straight up or down
// has no finite tilt correction; it gets none.
double automaticShift(const Vector3& worldY, const Vector3& worldZ) {
    const double gamma = double(worldY.x) * worldY.x + double(worldY.y) * worldY.y;
    if (!(1.0 - gamma > 1e-12))
        return 0.0;
    double beta = std::sqrt(gamma);
    if (worldZ.z < 0.0f)
        beta = -beta;
    return -beta / std::sqrt(1.0 - gamma);
}

// The point of the focus surface that a film point is sharp at; ok is false
// where the distortion leaves no such point (its depth is then 0).
struct FocusPoint {
    double x, y, z;
    bool ok;
};

// The film point magnified through the lens (and inverted, so the screen's left
// maps to negative x), at the depth that the distortion gives it.
FocusPoint focusPoint(const CameraTimeSample& r, double sx, double sy) {
    const double W = r.filmWidth;
    const double d = r.focusDistance;
    const double m = -d / r.imageDistance;
    FocusPoint p{sx * W * m / r.zoomFactor, sy * W * m / r.zoomFactor, d, true};

    const double k = r.distortionAmount;
    if (r.distortionType == kQuadraticDistortion) {
        const double w = d * d - k * (p.x * p.x + p.y * p.y);
        if (w > 1e-6) {
            p.z = std::sqrt(w);
        } else {
            p.ok = false;
            p.z = 0.0;
        }
    } else if (r.distortionType == kCubicDistortion && std::fabs(k) > 1e-6) {
        const double q = (2.0 * sx) * (2.0 * sx) + (2.0 * sy) * (2.0 * sy);
        const double c = -k * q;
        if (std::fabs(c) > 1e-12) {
            const double t = cubicDistortionScale(1.0 / c);
            if (t > 1e-6) {
                p.z = d / t;
            } else {
                p.ok = false;
                p.z = 0.0;
            }
        }
    }
    return p;
}

// Tilts the focus surface by the vertical shift; answers the factor B by which
// the point's height was divided.
double shiftFocusPoint(const CameraTimeSample& r, const Vector3& worldY, const Vector3& worldZ,
                       FocusPoint& p) {
    const double s = r.autoVerticalShift ? automaticShift(worldY, worldZ) : r.verticalShift;
    const double B = std::sqrt(s * s + 1.0);
    p.y /= B;
    p.z += s * p.y;
    return B;
}

struct AperturePoint {
    double x, y;
};

// The aperture point of the sample (u1, u2): a disc or a regular polygon,
// biased towards rim or centre and squeezed by the anisotropy.
AperturePoint aperturePoint(const CameraTimeSample& r, double u1, double u2) {
    const double bias = r.centerBias;
    const double exponent = bias > 0.0 ? 1.0 / (bias + 1.0) : 1.0 - bias;
    const double rho = std::sqrt(std::pow(u1, exponent));
    double ax, ay;
    const int n = r.bladeCount;
    if (n <= 0) {
        ax = rho * std::cos(kTwoPi * u2);
        ay = rho * std::sin(kTwoPi * u2);
    } else {
        const double sigma = u2 * n;
        const double j = std::floor(sigma);
        const double f = sigma - j;
        const double t0 = kTwoPi * j / n + r.bladeRotation;
        const double t1 = kTwoPi * (j + 1.0) / n + r.bladeRotation;
        ax = rho * ((1.0 - f) * std::cos(t0) + f * std::cos(t1));
        ay = rho * ((1.0 - f) * std::sin(t0) + f * std::sin(t1));
    }
    const double alpha = r.apertureAnisotropy;
    if (alpha > 0.0) {
        ax /= 1.0 - alpha;
        ay *= 1.0 - alpha;
    } else {
        ax *= 1.0 + alpha;
        ay /= 1.0 + alpha;
    }
    ax *= r.apertureDiameter / 2.0;
    ay *= r.apertureDiameter / 2.0;
    return {ax, ay};
}

// Darkens the colour by the vignetting of the line from the film point to the
// aperture point; B is the vertical shift's factor (1 without a shift).
void vignette(const CameraTimeSample& r, double sx, double sy, double B, AperturePoint a,
              CameraColor& colour) {
    // c^2 is cos^4 of the angle between the film-to-aperture line and the axis.
    const double g = r.vignettingAmount;
    const double e = r.imageDistance;
    const double fx = sx * r.filmWidth;
    const double fy = sy * r.filmWidth / B;
    const double Z = r.verticalShift * fy + e;
    const double R = (a.x - fx) * (a.x - fx) + (a.y - fy) * (a.y - fy);
    const double c = Z * e / (R + Z * Z);
    const double v = 1.0 - g + g * c * c;
    const float factor = v > 0.0 ? static_cast<float>(v) : 0.0f; // NaN darkens fully too
    colour.r *= factor;
    colour.g *= factor;
    colour.b *= factor;
}

} // namespace

LensRay lensRay(const CameraTimeSample& r, double sx, double sy, double u1, double u2,
                const Vector3& worldY, const Vector3& worldZ, bool rendering, int* valid,
                CameraColor* vignetting) {
    // No image distance (or an infinite one, focused at the focal length): no
    // lens to trace.
    const double e = r.imageDistance;
    if (!(std::fabs(e) >= 1e-6 && std::isfinite(e))) {
        if (valid)
            *valid = 0;
        return {};
    }
    FocusPoint p = focusPoint(r, sx, sy);
    // The vertical shift belongs to rendering only (the viewports show it as a
    // shear of the camera instead).
    const double B = rendering ? shiftFocusPoint(r, worldY, worldZ, p) : 1.0;
    const AperturePoint a = aperturePoint(r, u1, u2);
    if (vignetting && r.vignettingAmount > 0.0)
        vignette(r, sx, sy, B, a, *vignetting);

    if (valid)
        *valid = p.ok ? 1 : 0;
    // The ray leaves the aperture point towards the focus point.
    LensRay ray;
    ray.origin = Vector3(static_cast<float>(a.x), static_cast<float>(a.y), 0.0f);
    ray.direction = Vector3(static_cast<float>(p.x - a.x), static_cast<float>(p.y - a.y),
                            static_cast<float>(-p.z));
    return ray;
}

float lensFieldOfView(const CameraTimeSample& record, bool rendering) {
    const Vector3 levelY(0.0f, 1.0f, 0.0f), levelZ(0.0f, 0.0f, 1.0f);
    const LensRay left =
        lensRay(record, -0.5, 0.0, 0.0, 0.0, levelY, levelZ, rendering, nullptr, nullptr);
    const LensRay right =
        lensRay(record, 0.5, 0.0, 0.0, 0.0, levelY, levelZ, rendering, nullptr, nullptr);
    const Vector3& a = left.direction;
    const Vector3& b = right.direction;
    const double ab = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    const double aa = double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z;
    const double bb = double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z;
    const double cosine = ab / std::sqrt(aa * bb);
    // A lens too degenerate to give directions (no image distance, zero zoom)
    // sees everything.
    if (!(cosine == cosine))
        return kMaxFieldOfView;
    return std::min(static_cast<float>(std::acos(std::clamp(cosine, -1.0, 1.0))), kMaxFieldOfView);
}

} // namespace QUtils
