/*
 * Value-type 3-vector with componentwise arithmetic, dot and cross products, length, and a
 * normalize that tolerates the zero vector.
 */
#pragma once
// A small single-precision 3-vector for the camera and its callers.
#include <cmath>

namespace QUtils {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vector3 operator+(const Vector3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    constexpr Vector3 operator-(const Vector3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    // Exact componentwise float comparison, with no tolerance.
    constexpr bool operator==(const Vector3& b) const = default;
};

constexpr Vector3 operator*(float s, const Vector3& v) {
    return v * s;
}
constexpr float dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Right-handed: cross((1,0,0), (0,1,0)) = (0,0,1); the camera's default frame gives
// cross(direction +y, up +z) = right +x.
constexpr Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vector3& v) {
    return std::sqrt(dot(v, v));
}
// v / |v|; the zero vector stays zero.
inline Vector3 normalize(const Vector3& v) {
    // A zero length would make v / len give NaN components; the check returns v unchanged instead.
    float len = length(v);
    return len > 0.0f ? v / len : v;
}

} // namespace QUtils
