#include "plugins/fur/TempHairGen.h"

#include "plugins/fur/HairGeneration.h"

using QUtils::Vector;

int TempHairGen::generateHair(int face, int hairIndex, const Vector verts[3],
                              const Vector normals[3], Vector* knots, Vector* frameA,
                              Vector* frameB) {
    return QUtils::generateHair(*this, *this, face, hairIndex, verts, normals, knots, frameA,
                                frameB);
}

Vector TempHairGen::hairRootBarycentric(int face, int hairIndex) {
    return QUtils::hairRootBarycentric(face, hairIndex);
}

float TempHairGen::mapLength(int, const Vector&, const Vector&, const Vector&) {
    return 1.0f;
}
Vector TempHairGen::mapDirection(int, const Vector&, const Vector&, const Vector& n,
                                 const Vector*) {
    return n;
}
Vector TempHairGen::mapInitialDirection(int, const Vector&, const Vector&, const Vector& n,
                                        const Vector*) {
    return n;
}
float TempHairGen::mapBend(int, const Vector&, const Vector&, const Vector&) {
    return 1.0f;
}
float TempHairGen::mapGravity(int, const Vector&, const Vector&, const Vector&) {
    return 1.0f;
}
float TempHairGen::mapDensity(int, const Vector&, const Vector&, const Vector&) {
    return 1.0f;
}
float TempHairGen::mapThickness(int, const Vector&, const Vector&, const Vector&) {
    return 1.0f;
}
