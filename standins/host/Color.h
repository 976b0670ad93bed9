/*
 * Float colour values with component-wise arithmetic. Conversions to and from Point3 map r, g, b
 * onto x, y, z, and AColor becomes a Color by dropping its alpha.
 */
#pragma once
// Colours of the host: Color (red, green, blue floats) and AColor (with alpha).
#include "standins/host/Point3.h"
#include "standins/host/WinTypes.h"

class Color {
public:
    float r = 0, g = 0, b = 0;

    Color() = default;
    // Takes any three types the HostArithmetic constraint accepts and casts each to float. The
    // packed constructor below, given 0x0080FF00, yields r 0, g 1 and b 128/255, about 0.502.
    template <class A, class B, class C>
    requires HostArithmetic<A, B, C> Color(A pr, B pg, C pb)
        : r(float(pr)), g(float(pg)), b(float(pb)) {}
    explicit Color(const Point3& p) : r(p.x), g(p.y), b(p.z) {}
    // From a packed 0x00BBGGRR word, each byte divided by 255.
    explicit Color(DWORD rgb)
        : r(GetRValue(rgb) / 255.0f), g(GetGValue(rgb) / 255.0f), b(GetBValue(rgb) / 255.0f) {}

    // Implicit, so a Color can be passed wherever a Point3 is taken.
    operator Point3() const { return {r, g, b}; }
    Color operator+(const Color& c) const { return {r + c.r, g + c.g, b + c.b}; }
    Color operator-(const Color& c) const { return {r - c.r, g - c.g, b - c.b}; }
    Color operator*(float f) const { return {r * f, g * f, b * f}; }
    Color operator*(const Color& c) const { return {r * c.r, g * c.g, b * c.b}; }
    bool operator==(const Color& c) const { return r == c.r && g == c.g && b == c.b; }
    // Mean of the three components.
    float Intens() const { return (r + g + b) / 3.0f; }
};

class AColor {
public:
    float r = 0, g = 0, b = 0, a = 0;

    AColor() = default;
    // Given three components, alpha defaults to 1, which is opaque. The default constructor
    // instead leaves alpha at 0.
    template <class A, class B, class C, class D = float>
    requires HostArithmetic<A, B, C, D> AColor(A pr, B pg, C pb, D pa = 1.0f)
        : r(float(pr)), g(float(pg)), b(float(pb)), a(float(pa)) {}
    explicit AColor(const Color& c, float pa = 1.0f) : r(c.r), g(c.g), b(c.b), a(pa) {}

    // Implicit and drops alpha, so comparing through Color ignores it.
    operator Color() const { return {r, g, b}; }
    bool operator==(const AColor& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
};
