#pragma once
// Boxes of hairs and their parts, and the split of an outline at a plane.
//
// A hair's ribbon lies, at every knot, within the parallelogram of the four corners
// knot +/- A +/- B of its cross-section frame (the half-width vector of the ribbon can point
// anywhere in the A-B plane), so strand and segment-line boxes and every split outline are made
// of those corners. A face's box is made of its knots widened on every axis by the larger of
// the fur's thickness and the hair's own radius, which a thickness map can make larger.
#include "platform/quon/Boxes.h"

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

// Splits an outline given edge by edge at the plane `axis` = position: each end point goes to
// the side it lies on (on the plane: left), an edge that crosses the plane adds its crossing
// point to both, and at the end the two boxes are cut at the plane.
class OutlineSplit {
public:
    OutlineSplit(int axis, float position) : axis_(axis), position_(position) {}

    void edge(const Vector& a, const Vector& b) {
        float da = component(a, axis_) - position_;
        float db = component(b, axis_) - position_;
        (da <= 0.0f ? left_ : right_).add(a);
        (db <= 0.0f ? left_ : right_).add(b);
        if (da * db < 0.0f) {
            Vector x = a - (b - a) * (da / (db - da));
            left_.add(x);
            right_.add(x);
        }
    }
    // The four edges between the frame corners of two consecutive knots.
    void frameEdges(const Vector& k0, const Vector& a0, const Vector& b0, const Vector& k1,
                    const Vector& a1, const Vector& b1) {
        Vector c0[4], c1[4];
        frameCorners(k0, a0, b0, c0);
        frameCorners(k1, a1, b1, c1);
        for (int i = 0; i < 4; ++i)
            edge(c0[i], c1[i]);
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
// edges(split, velocity) hands the outline's edges to split, from base values for the position
// box or from rates for the velocity box. left and right keep the times and the other part.
template <class Edges>
void splitMovingOutline(const MovingBox& box, int code, float position, MovingBox& left,
                        MovingBox& right, Edges edges) {
    left = box;
    right = box;
    const bool velocity = splitsVelocity(code);
    OutlineSplit split(splitAxis(code), position);
    edges(split, velocity);
    split.finish(velocity ? left.velocity : left.position,
                 velocity ? right.velocity : right.position);
}

} // namespace QUtils
