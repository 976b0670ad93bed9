#include "plugins/sky/SunSkyModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugins/sky/SunColor.h"

using QUtils::RGBColor;
using QUtils::Vector3;

namespace {

constexpr float kPiF = 3.1415927f;
constexpr float kLargestFloat = std::numeric_limits<float>::max();

struct Vec {
    double x, y, z;
};

Vec toVec(const Vector3& v) {
    return {v.x, v.y, v.z};
}

Vector3 toSky(const Vec& v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

Vec cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double lengthSquared(const Vec& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

Vec normalised(const Vec& v) {
    const double len = std::sqrt(lengthSquared(v));
    if (!(len > 0.0))
        return v;
    return {v.x / len, v.y / len, v.z / len};
}

// std::exp, answering the results that underflow to 0 or overflow to infinity directly: the
// library takes a slow path for them (it sets errno), and the horizon's 1/cos terms below the
// horizon reach them for every direction there. The same bits.
float exponential(float v) {
    if (v < -104.0f) // e^-104 lies below half the smallest subnormal float
        return 0.0f;
    if (v > 89.0f) // e^89 lies above the largest float
        return std::numeric_limits<float>::infinity();
    return std::exp(v);
}

// The Perez sky distribution with coefficients c = A..E at a view zenith cosine and the angle
// gamma between view and sun. Inlined into the evaluation, whose three distributions then
// overlap their exp calls' waits instead of each waiting for a call of its own.
[[gnu::always_inline]] inline float perez(const float c[5], float cosTheta, float gamma,
                                          float cosGamma) {
    return (1.0f + c[0] * exponential(c[1] / cosTheta)) *
           (1.0f + c[2] * exponential(c[3] * gamma) + c[4] * cosGamma * cosGamma);
}

void linearFit(float out[5], double t, const double a[5], const double b[5]) {
    for (int i = 0; i < 5; ++i)
        out[i] = static_cast<float>(a[i] * t + b[i]);
}

float whiteY() {
    static const float y = QUtils::flatSpectrumXYZ().y;
    return y;
}

} // namespace

void SunSkyModelHolder::setupSunSkyModel(const SunSkyParams& params) {
    if (!model_)
        model_ = std::make_unique<SunSkyModel>();
    SunSkyModel& m = *model_;
    m.params = params;
    const bool exposureMode = params.exposureModeFlag != 0;

    // A frame around the sun direction; the second auxiliary vector serves when the sun lies
    // along the first.
    const Vec d = toVec(params.sunDirection);
    Vec b1 = cross(d, {0.643782, 0.98432, 0.324632});
    if (lengthSquared(b1) < 1e-12)
        b1 = cross(d, {0.432902, 0.43223, 0.908953});
    b1 = normalised(b1);
    m.basis1 = toSky(b1);
    m.basis2 = toSky(normalised(cross(d, b1)));
    m.sunDirection = params.sunDirection;
    m.position = params.position;

    const float cosZenith = std::clamp(dot(params.up, params.sunDirection), -1.0f, 1.0f);
    m.sunZenith = std::acos(cosZenith);
    const double ts = m.sunZenith;
    m.sunZenith2 = static_cast<float>(ts * ts);
    m.sunZenith3 = static_cast<float>(ts * ts * ts);
    // The fits are used for every positive turbidity; a value that is not one (zero, negative,
    // NaN, infinite) means nothing and gives the ordinary sky of the default record.
    const float turbidity = params.turbidity > 0.0f && params.turbidity <= kLargestFloat
                                ? params.turbidity
                                : SunSkyParams{}.turbidity;
    const double T = turbidity;
    m.turbidity = turbidity;
    m.turbidity2 = static_cast<float>(T * T);

    m.chi = static_cast<float>((0.44444445 - T / 120.0) * (double(kPiF) - 2.0 * ts));
    double yz = (4.0453 * T - 4.9710) * std::tan(double(m.chi)) - 0.2155 * T + 2.4192;
    yz *= exposureMode ? 100.0 : 1000.0;
    // The fit goes negative for a low sun, for very hazy skies and for very clear air under a
    // high sun; the sky is then dark, not negative.
    m.zenithLuminance = static_cast<float>(yz >= 0.0 ? yz : 0.0);

    const double ts2 = ts * ts, ts3 = ts2 * ts, T2 = T * T;
    m.zenithX = static_cast<float>(T2 * (0.00165 * ts3 - 0.00374 * ts2 + 0.00208 * ts) +
                                   T * (-0.02902 * ts3 + 0.06377 * ts2 - 0.03202 * ts + 0.00394) +
                                   (0.11693 * ts3 - 0.21196 * ts2 + 0.06052 * ts + 0.25885));
    m.zenithY = static_cast<float>(T2 * (0.00275 * ts3 - 0.00610 * ts2 + 0.00316 * ts) +
                                   T * (-0.04214 * ts3 + 0.08970 * ts2 - 0.04153 * ts + 0.00515) +
                                   (0.15346 * ts3 - 0.26756 * ts2 + 0.06669 * ts + 0.26688));

    static constexpr double kLumA[5] = {0.17872, -0.35540, -0.02266, 0.12064, -0.06696};
    static constexpr double kLumB[5] = {-1.46303, 0.42749, 5.32505, -2.57705, 0.37027};
    static constexpr double kXA[5] = {-0.01925, -0.06651, -0.00041, -0.06409, -0.00325};
    static constexpr double kXB[5] = {-0.25922, 0.00081, 0.21247, -0.89887, 0.04517};
    static constexpr double kYA[5] = {-0.01669, -0.09495, -0.00792, -0.04405, -0.01092};
    static constexpr double kYB[5] = {-0.26078, 0.00921, 0.21023, -1.65369, 0.05291};
    linearFit(m.perezLuminance, T, kLumA, kLumB);
    linearFit(m.perezX, T, kXA, kXB);
    linearFit(m.perezY, T, kYA, kYB);

    // The sun cone. A sun wider than its distance would leave no real cosine; it fills the
    // hemisphere instead.
    const double radius = QUtils::kSunRadiusKm * params.sizeMultiplier;
    const double ratio = radius / QUtils::kSunDistanceKm;
    m.sunCosRadius = static_cast<float>(std::sqrt(1.0 - std::min(ratio * ratio, 1.0)));

    const QUtils::SunColors sun = QUtils::computeSunColor(m.sunZenith, turbidity, params.ozone,
                                                          radius, params.waterVapour, exposureMode);
    const float k = params.intensityMultiplier;
    m.sunDiscColor = {sun.disc.r * k, sun.disc.g * k, sun.disc.b * k};
    m.sunLightColor = {sun.light.r * k, sun.light.g * k, sun.light.b * k};

    // What every evaluation divides by: the distributions at the zenith, which depend on the
    // sun alone (six exp calls an evaluation would otherwise repeat), and the disc's size.
    const float cosTs = std::cos(m.sunZenith);
    zenith_.x = perez(m.perezX, 1.0f, m.sunZenith, cosTs);
    zenith_.y = perez(m.perezY, 1.0f, m.sunZenith, cosTs);
    zenith_.luminance = perez(m.perezLuminance, 1.0f, m.sunZenith, cosTs);
    zenith_.whiteScale = 1.0f / (whiteY() / 5.0f);
    const float cosR = m.sunCosRadius;
    zenith_.disc = cosR >= 0.999999f ? 1e18f : 1.0f / (1.0f - cosR);
}

RGBColor SunSkyModelHolder::skyRadiance(const Vector3& dir, float discWeight) const {
    if (!model_)
        return {0.0f, 0.0f, 0.0f};
    const SunSkyModel& m = *model_;
    const SunSkyParams& p = m.params;

    float cosTheta = std::min(dot(p.up, dir), 1.0f);
    if (!(cosTheta > 0.001f))
        cosTheta = 0.001f;
    const float cosGamma = dot(m.sunDirection, dir);
    float gamma;
    if (cosGamma <= -1.0f)
        gamma = kPiF;
    else if (cosGamma >= 1.0f)
        gamma = 0.0f;
    else
        gamma = std::acos(cosGamma);

    const float x = m.zenithX * perez(m.perezX, cosTheta, gamma, cosGamma) / zenith_.x;
    const float y = m.zenithY * perez(m.perezY, cosTheta, gamma, cosGamma) / zenith_.y;
    float Y =
        m.zenithLuminance * perez(m.perezLuminance, cosTheta, gamma, cosGamma) / zenith_.luminance;
    // Far outside the usual turbidities the luminance distribution changes sign or overflows
    // towards the horizon; the sky is then dark there, never negative or endless.
    if (!(Y >= 0.0f && Y <= kLargestFloat))
        Y = 0.0f;

    RGBColor c{0.0f, 0.0f, 0.0f};
    if (y > 0.0f) {
        if (p.exposureModeFlag == 0) {
            const RGBColor rgb = QUtils::xyzToRgb({x / y, 1.0f, (1.0f - x - y) / y});
            const float mean = (rgb.r + rgb.g + rgb.b) / 3.0f;
            if (mean >= 1e-6f) {
                const float s = Y / mean;
                c = {rgb.r * s, rgb.g * s, rgb.b * s};
            }
        } else {
            // White maps to 1: the flat spectrum's Y per 5 nm step of the tables.
            const float s = zenith_.whiteScale;
            c = QUtils::xyzToRgb({x * Y / y * s, Y * s, (1.0f - x - y) * Y / y * s});
        }
    }
    const float k = p.intensityMultiplier;
    c = {c.r * k, c.g * k, c.b * k};

    // The disc's weight only where the disc is (a division in double): outside it, nothing.
    if (p.invisible == 0 && cosGamma > m.sunCosRadius) {
        const float disc = zenith_.disc;
        const double a = discWeight;
        const float w =
            a >= 1e-12 ? static_cast<float>(a * a / (double(disc) * disc + a * a)) : 0.0f;
        if (w > 0.0f) {
            c.r += w * m.sunDiscColor.r;
            c.g += w * m.sunDiscColor.g;
            c.b += w * m.sunDiscColor.b;
        }
    }
    return c;
}

Vector3 SunSkyModelHolder::getSunDirection() const {
    return model_ ? model_->params.sunDirection : SunSkyParams{}.sunDirection;
}

float SunSkyModelHolder::getSunCosRadius() const {
    return model_ ? model_->sunCosRadius : 1.0f;
}
