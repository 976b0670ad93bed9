#pragma once
// An axis-aligned box; empty (min above max) until a point is added.
#include "standins/host/Matrix3.h"

class Box3 {
public:
    Point3 pmin, pmax;

    Box3() { Init(); }
    Box3(const Point3& a, const Point3& b) : pmin(a), pmax(b) {}

    void Init() {
        pmin = Point3(1e30f, 1e30f, 1e30f);
        pmax = Point3(-1e30f, -1e30f, -1e30f);
    }
    // Empty when min lies above max on some axis.
    bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }

    Point3 Min() const { return pmin; }
    Point3 Max() const { return pmax; }
    Point3 Center() const { return (pmin + pmax) * 0.5f; }
    Point3 Width() const { return pmax - pmin; }

    // Corner i (0..7): bit 0 picks max x, bit 1 max y, bit 2 max z.
    Point3 operator[](int i) const {
        return Point3((i & 1) ? pmax.x : pmin.x, (i & 2) ? pmax.y : pmin.y,
                      (i & 4) ? pmax.z : pmin.z);
    }

    Box3& operator+=(const Point3& p) {
        pmin = Point3(p.x < pmin.x ? p.x : pmin.x, p.y < pmin.y ? p.y : pmin.y,
                      p.z < pmin.z ? p.z : pmin.z);
        pmax = Point3(p.x > pmax.x ? p.x : pmax.x, p.y > pmax.y ? p.y : pmax.y,
                      p.z > pmax.z ? p.z : pmax.z);
        return *this;
    }
    Box3& operator+=(const Box3& b) {
        if (!b.IsEmpty()) {
            *this += b.pmin;
            *this += b.pmax;
        }
        return *this;
    }
    bool Contains(const Point3& p) const {
        return p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y && p.z >= pmin.z &&
               p.z <= pmax.z;
    }
    // Grows every side by s.
    void EnlargeBy(float s) {
        pmin -= Point3(s, s, s);
        pmax += Point3(s, s, s);
    }
    // The box of the eight corners transformed by m; an empty box stays empty.
    Box3 operator*(const Matrix3& m) const {
        Box3 r;
        if (!IsEmpty())
            for (int i = 0; i < 8; ++i)
                r += (*this)[i] * m;
        return r;
    }
};
