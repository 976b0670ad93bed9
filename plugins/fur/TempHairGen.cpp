/*
 * Builds preview hairs by handing generation to QUtils::generateHair with this object as both
 * generator and mapper, so parameters come from record and map values from maps_, which was built
 * over the same record and mesh. Root placement and each map query are forwarded unchanged.
 */
#include "plugins/fur/TempHairGen.h"

#include "plugins/fur/HairGeneration.h"

using QUtils::Vector;

int TempHairGen::generateHair(int face, int hairIndex, const Vector verts[3],
                              const Vector normals[3], Vector* knots, Vector* frameA,
                              Vector* frameB) {
    // Returns 1 for a made hair and 0 for a dropped one or a null knots array; frames are filled
    // only when both frame arrays are given.
    return QUtils::generateHair(*this, *this, face, hairIndex, verts, normals, knots, frameA,
                                frameB);
}

Vector TempHairGen::hairRootBarycentric(int face, int hairIndex) {
    // Seeded from face and hairIndex alone, so each rebuild puts a hair at the same root.
    return QUtils::hairRootBarycentric(face, hairIndex);
}

float TempHairGen::mapLength(int face, const Vector& bary, const Vector& root, const Vector& v) {
    // Receives the hair's growth direction as v, not the surface normal.
    return maps_.mapLength(face, bary, root, v);
}
Vector TempHairGen::mapDirection(int face, const Vector& bary, const Vector& root, const Vector& n,
                                 const Vector verts[3]) {
    return maps_.mapDirection(face, bary, root, n, verts);
}
Vector TempHairGen::mapInitialDirection(int face, const Vector& bary, const Vector& root,
                                        const Vector& n, const Vector verts[3]) {
    return maps_.mapInitialDirection(face, bary, root, n, verts);
}
float TempHairGen::mapBend(int face, const Vector& bary, const Vector& root, const Vector& n) {
    return maps_.mapBend(face, bary, root, n);
}
float TempHairGen::mapGravity(int face, const Vector& bary, const Vector& root, const Vector& n) {
    return maps_.mapGravity(face, bary, root, n);
}
float TempHairGen::mapDensity(int face, const Vector& bary, const Vector& root, const Vector& n) {
    return maps_.mapDensity(face, bary, root, n);
}
float TempHairGen::mapThickness(int face, const Vector& bary, const Vector& root, const Vector& n) {
    return maps_.mapThickness(face, bary, root, n);
}
