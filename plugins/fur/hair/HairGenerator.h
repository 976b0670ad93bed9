#pragma once
// How hair generation reads the fur parameters, and the generation operations of a hair
// source. The render primitives answer from the parameter record they were compiled with and
// hand the routines of plugins/fur/hair/HairGeneration.h the source mesh's face index (their own
// face numbers less their face base); the viewport preview answers from its own copy and
// passes face indices unchanged.
#include <cstddef>

#include "standins/quon/QuonMath.h"

namespace QUtils {

// One time of a moving face's hairs: the face's corners and vertex normals then, and the
// arrays its hairs go to (as generateHairs takes them).
struct HairTime {
    const Vector* verts;
    const Vector* normals;
    Vector* knots;
    Vector* frameA;
    Vector* frameB;
};

class HairGenerator {
public:
    // Cross-section directions: always 4.
    virtual int getNumSides() = 0;
    // Knots of every hair (2..100 for any generator built from scene values).
    virtual int getNumKnots() = 0;
    // Two 4-entry tables, the cosines and sines of the cross-section directions (both none
    // where the generator has none).
    virtual void getSideDirections(float*& cosines, float*& sines) = 0;
    virtual float getThickness() = 0;
    // (0, 0, gravity).
    virtual Vector getGravity() = 0;
    virtual float getLength() = 0;
    virtual float getBend() = 0;
    virtual float getLengthVar() = 0;
    virtual float getDirectionVar() = 0;
    virtual float getThicknessVar() = 0;
    virtual float getGravityVar() = 0;
    virtual int getFlatNormals() = 0;

    // Hair hairIndex of face `face` (see QUtils::generateHair for the arrays): 1 when the hair
    // exists, 0 when it is dropped.
    virtual int generateHair(int face, int hairIndex, const Vector verts[3],
                             const Vector normals[3], Vector* knots, Vector* frameA,
                             Vector* frameB) = 0;
    // Hairs firstHair .. firstHair + count - 1 of face `face` at once (see
    // QUtils::generateHairs for the arrays): exists[j] as generateHair answers for hair
    // firstHair + j; the count that exist. This default makes them one at a time; a generator
    // that can do better makes exactly the same hairs.
    virtual int generateHairs(int face, int firstHair, int count, const Vector verts[3],
                              const Vector normals[3], Vector* knots, Vector* frameA,
                              Vector* frameB, bool* exists) {
        const int n = getNumKnots();
        const ptrdiff_t stride = n > 0 ? n : 0;
        const bool frames = frameA && frameB;
        int made = 0;
        for (int j = 0; j < count; ++j) {
            const ptrdiff_t at = ptrdiff_t(j) * stride;
            const int ok =
                generateHair(face, firstHair + j, verts, normals, knots ? knots + at : nullptr,
                             frames ? frameA + at : nullptr, frames ? frameB + at : nullptr);
            exists[j] = ok != 0;
            made += ok;
        }
        return made;
    }
    // The same hairs at two times of a moving face (the same face and hair numbers, so the same
    // random draws), frames only with all four frame arrays given: exists[j] when hair
    // firstHair + j exists at both; the count that do. This default makes them one at a time,
    // the first time's hair before the second's.
    virtual int generateHairsAtTwoTimes(int face, int firstHair, int count, const HairTime& t0,
                                        const HairTime& t1, bool* exists) {
        const int n = getNumKnots();
        const ptrdiff_t stride = n > 0 ? n : 0;
        const bool frames = t0.frameA && t0.frameB && t1.frameA && t1.frameB;
        int made = 0;
        for (int j = 0; j < count; ++j) {
            const ptrdiff_t at = ptrdiff_t(j) * stride;
            auto one = [&](const HairTime& t) {
                return generateHair(
                    face, firstHair + j, t.verts, t.normals, t.knots ? t.knots + at : nullptr,
                    frames ? t.frameA + at : nullptr, frames ? t.frameB + at : nullptr);
            };
            exists[j] = one(t0) && one(t1);
            made += exists[j];
        }
        return made;
    }
    // The root's barycentric coordinates of that hair.
    virtual Vector hairRootBarycentric(int face, int hairIndex) = 0;

protected:
    ~HairGenerator() = default;
};

} // namespace QUtils
