#pragma once
// The renderer's maths types: QUtils::Vector (three floats, the same type as the camera's
// vector) and QUtils::Transform, a 3x3 matrix given as three axis rows followed by the offset,
// applied to row vectors the way the host's Matrix3 is (p' = p.x*axis0 + p.y*axis1 + p.z*axis2
// + offset).
#include "common/Vector3.h"

namespace QUtils {

using Vector = Vector3;

// Component by axis index 0, 1, 2.
inline float& component(Vector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}
inline float component(const Vector& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

struct Transform {
    Vector m[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vector offs;

    // Rotation, scale and offset.
    Vector point(const Vector& p) const { return p.x * m[0] + p.y * m[1] + p.z * m[2] + offs; }
    // Rotation and scale only.
    Vector vector(const Vector& v) const { return v.x * m[0] + v.y * m[1] + v.z * m[2]; }
    // This transform followed by next.
    Transform then(const Transform& next) const;
    // The inverse; a singular (or not finite) matrix gives all zeros.
    Transform inverse() const;
};

inline Transform Transform::then(const Transform& next) const {
    Transform r;
    for (int i = 0; i < 3; ++i)
        r.m[i] = next.vector(m[i]);
    r.offs = next.point(offs);
    return r;
}

inline Transform Transform::inverse() const {
    // Rows are the images of the unit axes; the inverse's rows solve the same system.
    const Vector& a = m[0];
    const Vector& b = m[1];
    const Vector& c = m[2];
    float det = dot(a, cross(b, c));
    Transform r;
    if (det == 0.0f || det != det) {
        r.m[0] = r.m[1] = r.m[2] = Vector();
        r.offs = Vector();
        return r;
    }
    float inv = 1.0f / det;
    // The inverse of the row matrix [a; b; c] has columns (b x c, c x a, a x b) / det.
    Vector bc = cross(b, c) * inv;
    Vector ca = cross(c, a) * inv;
    Vector ab = cross(a, b) * inv;
    r.m[0] = Vector(bc.x, ca.x, ab.x);
    r.m[1] = Vector(bc.y, ca.y, ab.y);
    r.m[2] = Vector(bc.z, ca.z, ab.z);
    r.offs = -r.vector(offs);
    return r;
}

} // namespace QUtils
