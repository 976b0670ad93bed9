/*
 * Forwards generation to the shared routines, passing this object both as the parameter source and
 * as the mapper, so preview hairs match render hairs.
 */
#include "plugins/fur/hair/TempHairGen.h"

#include "plugins/fur/hair/HairGeneration.h"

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
