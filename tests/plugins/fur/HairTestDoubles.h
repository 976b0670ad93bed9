#pragma once
// A hair generator with settable parameters and a mapper whose answers tests choose, for
// driving the generation routines directly.
#include <functional>

#include "plugins/fur/hair/HairGeneration.h"

namespace furtest {

using QUtils::Vector;

// Answers the neutral value of every map unless a test sets a function.
class ScriptedMapper : public HairMapper {
public:
    using Mono = std::function<float(int face, const Vector& bary)>;
    using Direction = std::function<Vector(int face, const Vector& bary, const Vector& n)>;

    Mono length, bend, gravity, density, thickness;
    Direction direction, initialDirection;
    int calls = 0;

    float mapLength(int f, const Vector& b, const Vector&, const Vector&) override {
        return mono(length, f, b);
    }
    Vector mapDirection(int f, const Vector& b, const Vector&, const Vector& n,
                        const Vector*) override {
        ++calls;
        return direction ? direction(f, b, n) : n;
    }
    Vector mapInitialDirection(int f, const Vector& b, const Vector&, const Vector& n,
                               const Vector*) override {
        ++calls;
        return initialDirection ? initialDirection(f, b, n) : n;
    }
    float mapBend(int f, const Vector& b, const Vector&, const Vector&) override {
        return mono(bend, f, b);
    }
    float mapGravity(int f, const Vector& b, const Vector&, const Vector&) override {
        return mono(gravity, f, b);
    }
    float mapDensity(int f, const Vector& b, const Vector&, const Vector&) override {
        return mono(density, f, b);
    }
    float mapThickness(int f, const Vector& b, const Vector&, const Vector&) override {
        return mono(thickness, f, b);
    }

private:
    float mono(const Mono& m, int f, const Vector& b) {
        ++calls;
        return m ? m(f, b) : 1.0f;
    }
};

// The fur object's default parameters unless a test changes them.
class FixedGenerator : public QUtils::HairGenerator {
public:
    explicit FixedGenerator(HairMapper& mapper) : mapper_(mapper) {}

    int numKnots = 8;
    float thickness = 0.2f, gravity = -3.0f, length = 15.0f, bend = 1.0f;
    float lengthVar = 0.2f, directionVar = 0.2f, thicknessVar = 0.2f, gravityVar = 0.2f;
    int flatNormals = 1;

    // No variation, no bend, no gravity: straight hairs of the full length.
    void makeStraight() {
        bend = 0.0f;
        lengthVar = directionVar = thicknessVar = gravityVar = 0.0f;
    }

    int getNumSides() override { return 4; }
    int getNumKnots() override { return numKnots; }
    void getSideDirections(float*& c, float*& s) override { c = s = nullptr; }
    float getThickness() override { return thickness; }
    Vector getGravity() override { return Vector(0.0f, 0.0f, gravity); }
    float getLength() override { return length; }
    float getBend() override { return bend; }
    float getLengthVar() override { return lengthVar; }
    float getDirectionVar() override { return directionVar; }
    float getThicknessVar() override { return thicknessVar; }
    float getGravityVar() override { return gravityVar; }
    int getFlatNormals() override { return flatNormals; }
    int generateHair(int face, int hair, const Vector v[3], const Vector n[3], Vector* knots,
                     Vector* fa, Vector* fb) override {
        return QUtils::generateHair(*this, mapper_, face, hair, v, n, knots, fa, fb);
    }
    Vector hairRootBarycentric(int face, int hair) override {
        return QUtils::hairRootBarycentric(face, hair);
    }

private:
    HairMapper& mapper_;
};

// A face in the XY plane facing +Z, with normals along +Z.
struct TestFace {
    Vector v[3] = {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}};
    Vector n[3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
};

} // namespace furtest
