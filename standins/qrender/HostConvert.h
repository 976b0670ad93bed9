#pragma once
// Conversions between the host's maths types and the renderer's.
#include "standins/host/Matrix3.h"
#include "standins/quon/QuonMath.h"

namespace QUtils {

inline Vector toVector(const Point3& p) {
    return Vector(p.x, p.y, p.z);
}
inline Point3 toPoint3(const Vector& v) {
    return Point3(v.x, v.y, v.z);
}

// The same rows in the same order: three axes, then the translation.
inline Transform toTransform(const Matrix3& m) {
    Transform t;
    for (int i = 0; i < 3; ++i)
        t.m[i] = toVector(m.GetRow(i));
    t.offs = toVector(m.GetTrans());
    return t;
}

inline Matrix3 toMatrix3(const Transform& t) {
    return Matrix3(toPoint3(t.m[0]), toPoint3(t.m[1]), toPoint3(t.m[2]), toPoint3(t.offs));
}

} // namespace QUtils
