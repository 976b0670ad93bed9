/*
 * Plain value types for the host's 2D and 3D float points and integer screen points, with no
 * shared state and no required order of calls. Each operator either returns a new value or updates
 * the point in place and returns it. The free functions CrossProd, DotProd, Length, Normalize and
 * the scalar-first product forward to the Point3 members, so either notation gives the same
 * result.
 */
#pragma once
// Points and vectors of the host: Point2, Point3 (three floats) and the integer screen point
// IPoint2. Products follow the host's notation: a ^ b is the cross product, a % b the dot.
#include <cmath>
#include <type_traits>

// Any mix of arithmetic arguments builds a point, converted to float.
template <class... T>
concept HostArithmetic = (std::is_arithmetic_v<T> && ...);

class Point2 {
public:
    float x = 0, y = 0;

    Point2() = default;
    // Mixed argument types are accepted and each is converted separately, so Point2(1, 2.5) gives
    // x = 1.0f and y = 2.5f.
    template <class A, class B>
    requires HostArithmetic<A, B> Point2(A px, B py) : x(float(px)), y(float(py)) {}

    // Index 0 selects x and every other index selects y, so out-of-range indices never fault.
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }
    Point2 operator+(const Point2& b) const { return {x + b.x, y + b.y}; }
    Point2 operator-(const Point2& b) const { return {x - b.x, y - b.y}; }
    Point2 operator*(float f) const { return {x * f, y * f}; }
    bool operator==(const Point2& b) const { return x == b.x && y == b.y; }
};

class Point3 {
public:
    float x = 0, y = 0, z = 0;

    Point3() = default;
    template <class A, class B, class C>
    requires HostArithmetic<A, B, C> Point3(A px, B py, C pz)
        : x(float(px)), y(float(py)), z(float(pz)) {}
    // Reads p[0], p[1] and p[2], so p must point to at least three floats.
    explicit Point3(const float* p) : x(p[0]), y(p[1]), z(p[2]) {}

    static Point3 Origin() { return {0.0f, 0.0f, 0.0f}; }

    // Index 0 selects x, 1 selects y, and any other index selects z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    Point3 operator-() const { return {-x, -y, -z}; }
    Point3 operator+(const Point3& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Point3 operator-(const Point3& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Point3 operator*(float f) const { return {x * f, y * f, z * f}; }
    // No check for zero: the result follows float division, giving infinities or NaN.
    Point3 operator/(float f) const { return {x / f, y / f, z / f}; }
    // Component-wise product.
    Point3 operator*(const Point3& b) const { return {x * b.x, y * b.y, z * b.z}; }
    Point3& operator+=(const Point3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Point3& operator-=(const Point3& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    Point3& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    Point3& operator/=(float f) {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }
    // Exact component comparison with no tolerance, so -0 equals 0 and a NaN component never
    // compares equal.
    bool operator==(const Point3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const Point3& b) const { return !(*this == b); }

    // Cross product.
    Point3 operator^(const Point3& b) const {
        // For example, (1,0,0) ^ (0,1,0) = (0*0 - 0*1, 0*0 - 1*0, 1*1 - 0*0) = (0,0,1).
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    // Dot product.
    float operator%(const Point3& b) const { return x * b.x + y * b.y + z * b.z; }

    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(LengthSquared()); }
    // This vector divided by its length; the zero vector stays zero.
    Point3 Normalize() const {
        float l = Length();
        // A NaN length also fails the comparison, so the vector comes back unchanged in that case
        // too.
        return l > 0.0f ? *this / l : *this;
    }
};

// Lets the scalar stand on the left, as in 2.0f * p.
inline Point3 operator*(float f, const Point3& p) {
    return p * f;
}
inline Point3 CrossProd(const Point3& a, const Point3& b) {
    return a ^ b;
}
inline float DotProd(const Point3& a, const Point3& b) {
    return a % b;
}
inline float Length(const Point3& p) {
    return p.Length();
}
inline Point3 Normalize(const Point3& p) {
    return p.Normalize();
}

class IPoint2 {
public:
    int x = 0, y = 0;

    IPoint2() = default;
    IPoint2(int px, int py) : x(px), y(py) {}
    IPoint2 operator+(const IPoint2& b) const { return {x + b.x, y + b.y}; }
    IPoint2 operator-(const IPoint2& b) const { return {x - b.x, y - b.y}; }
    bool operator==(const IPoint2& b) const { return x == b.x && y == b.y; }
};
