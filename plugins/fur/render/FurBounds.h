#pragma once
// Boxes of hairs and their parts, and the split of a hair's corner hulls at a plane.
//
// A hair's ribbon lies, at every knot, within the parallelogram of the four corners
// knot +/- A +/- B of its cross-section frame (the half-width vector of the ribbon can point
// anywhere in the A-B plane), so strand and segment-line boxes and every split outline are made
// of those corners. A face's box is made of its knots widened on every axis by the larger of
// the fur's thickness and the hair's own radius, which a thickness map can make larger.
#include "standins/quon/Boxes.h"

namespace QUtils {

// The four corners k + s * a + r * b for s, r = +1 / -1, in a fixed order.
inline void frameCorners(const Vector& k, const Vector& a, const Vector& b, Vector out[4]) {
    out[0] = k + a + b;
    out[1] = k + a - b;
    out[2] = k - a + b;
    out[3] = k - a - b;
}

inline void addCorners(StaticBox& box, const Vector& k, const Vector& a, const Vector& b) {
    Vector c[4];
    frameCorners(k, a, b, c);
    for (const Vector& p : c)
        box.add(p);
}

// Adds p widened by w on every axis.
inline void addWidened(StaticBox& box, const Vector& p, float w) {
    box.add(Vector(p.x - w, p.y - w, p.z - w));
    box.add(Vector(p.x + w, p.y + w, p.z + w));
}

// The radius a hair's frame stands for at one knot: the larger of |a| and |b|, which bounds the
// ribbon's half-width sqrt((|a|^2 + |b|^2) / 2).
inline float frameRadius(const Vector& a, const Vector& b) {
    float la = length(a), lb = length(b);
    return la > lb ? la : lb;
}

// Splits convex hulls given by their corners at the plane `axis` = position. The part of a hull
// on one side is the hull of the corners on that side (a corner on the plane is on both) and of
// the crossing points of every corner pair that straddles the plane, so the two boxes of those
// points, cut at the plane, hold it exactly.
class OutlineSplit {
public:
    OutlineSplit(int axis, float position) : axis_(axis), position_(position) {}

    // The hull of a segment between two consecutive knots. A ribbon point between them blends a
    // point of knot 0's corner parallelogram with one of knot 1's, so it lies anywhere in the hull
    // of all eight corners, not only within the four edges between matching corners: on a bent,
    // twisted hair a split of those edges alone leaves parts of the ribbon outside both boxes,
    // and rays that cross the ribbon only there never reach its segment. Eight corners give at
    // most 16 straddling pairs; each corner's side is found once and pairs on one side are skipped.
    void segmentHull(const Vector& k0, const Vector& a0, const Vector& b0, const Vector& k1,
                     const Vector& a1, const Vector& b1) {
        Vector c[8];
        frameCorners(k0, a0, b0, c);
        frameCorners(k1, a1, b1, c + 4);
        float d[8];
        int below[8], above[8], nBelow = 0, nAbove = 0;
        for (int i = 0; i < 8; ++i) {
            d[i] = component(c[i], axis_) - position_;
            if (d[i] < 0.0f) {
                left_.add(c[i]);
                below[nBelow++] = i;
            } else if (d[i] > 0.0f) {
                right_.add(c[i]);
                above[nAbove++] = i;
            } else { // on the plane: on both sides
                left_.add(c[i]);
                right_.add(c[i]);
            }
        }
        if (nBelow == 0 || nAbove == 0)
            return;
        // The crossings lie on the plane and belong to both sides: their box is gathered on the
        // two other axes first, and set on the plane.
        const int u = axis_ == 2 ? 0 : axis_ + 1, v = axis_ == 0 ? 2 : axis_ - 1;
        float cu[8], cv[8];
        for (int i = 0; i < 8; ++i) {
            cu[i] = component(c[i], u);
            cv[i] = component(c[i], v);
        }
        float uLo = INFINITY, uHi = -INFINITY, vLo = INFINITY, vHi = -INFINITY;
        for (int m = 0; m < nBelow; ++m) {
            const int i = below[m];
            for (int n = 0; n < nAbove; ++n) {
                const int j = above[n];
                const float t = d[i] / (d[i] - d[j]);
                const float x = cu[i] + (cu[j] - cu[i]) * t, y = cv[i] + (cv[j] - cv[i]) * t;
                uLo = x < uLo ? x : uLo;
                uHi = x > uHi ? x : uHi;
                vLo = y < vLo ? y : vLo;
                vHi = y > vHi ? y : vHi;
            }
        }
        StaticBox cut;
        component(cut.pmin, axis_) = component(cut.pmax, axis_) = position_;
        component(cut.pmin, u) = uLo;
        component(cut.pmax, u) = uHi;
        component(cut.pmin, v) = vLo;
        component(cut.pmax, v) = vHi;
        left_.add(cut);
        right_.add(cut);
    }
    void finish(StaticBox& left, StaticBox& right) {
        left = left_;
        right = right_;
        component(left.pmax, axis_) = position_;
        component(right.pmin, axis_) = position_;
    }

private:
    int axis_;
    float position_;
    StaticBox left_, right_;
};

// The axis and the box (0: position, 1: velocity) of a moving split code.
inline int splitAxis(int code) {
    int a = code & 3;
    return a > 2 ? 2 : a;
}
inline bool splitsVelocity(int code) {
    return (code & 4) != 0;
}

// Cuts the chosen box of two copies of a moving box at a plane.
inline void cutMovingBox(const MovingBox& box, int code, float position, MovingBox& left,
                         MovingBox& right) {
    left = box;
    right = box;
    int axis = splitAxis(code);
    StaticBox& l = splitsVelocity(code) ? left.velocity : left.position;
    StaticBox& r = splitsVelocity(code) ? right.velocity : right.position;
    component(l.pmax, axis) = position;
    component(r.pmin, axis) = position;
}

// Splits the part of a moving box that the code chooses (position or velocity) by an outline:
// hulls(split, velocity) hands the segments' corner hulls to split, from base values for the
// position box or from rates for the velocity box (a ribbon point's velocity blends the corners'
// rates with the weights its position blends their places, so the same hull rule holds it).
// left and right keep the times and the other part.
template <class Hulls>
void splitMovingOutline(const MovingBox& box, int code, float position, MovingBox& left,
                        MovingBox& right, Hulls hulls) {
    left = box;
    right = box;
    const bool velocity = splitsVelocity(code);
    OutlineSplit split(splitAxis(code), position);
    hulls(split, velocity);
    split.finish(velocity ? left.velocity : left.position,
                 velocity ? right.velocity : right.position);
}

} // namespace QUtils
