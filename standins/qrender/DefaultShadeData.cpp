/*
 * Answers a hit's texture coordinates and tangent frame from the three corner coordinates of
 * faceTextureCoords and the edges and barycentric weights in the context's shade record. The
 * derivatives are always zero.
 */
#include "standins/qrender/DefaultShadeData.h"

#include <cmath>

#include "standins/quon/QuonContext.h"

namespace QUtils {

Vector DefaultShadeData::getUVWcoords(QuonContext& context, int channel) {
    Vector c[3];
    if (!faceTextureCoords(channel, context, c))
        return Vector();
    const Vector& b = context.shade.barycentric;
    return c[0] * b.x + c[1] * b.y + c[2] * b.z;
}

void DefaultShadeData::getUVWderivs(QuonContext&, int, Vector derivs[2]) {
    derivs[0] = derivs[1] = Vector();
}

void DefaultShadeData::getUVWbases(QuonContext& context, int channel, Vector bases[3]) {
    const Vector& e1 = context.shade.faceEdge1;
    const Vector& e2 = context.shade.faceEdge2;
    bases[0] = bases[1] = Vector();
    bases[2] = normalize(cross(e1, e2));
    Vector c[3];
    if (!faceTextureCoords(channel, context, c))
        return;
    float ds1 = c[1].x - c[0].x, ds2 = c[2].x - c[0].x;
    float dt1 = c[1].y - c[0].y, dt2 = c[2].y - c[0].y;
    float d = ds1 * dt2 - ds2 * dt1;
    // The negated test also rejects a NaN determinant. Below 1e-12 in size, the coordinates do not
    // span the face, so the u and v bases stay zero.
    if (!(std::fabs(d) >= 1e-12f))
        return;
    // Cramer's rule on e1 = ds1*U + dt1*V, e2 = ds2*U + dt2*V, then normalised.
    bases[0] = normalize((dt2 * e1 - dt1 * e2) / d);
    bases[1] = normalize((ds1 * e2 - ds2 * e1) / d);
}

Vector DefaultShadeData::getUVWnormal(QuonContext& context, int) {
    return normalize(cross(context.shade.faceEdge1, context.shade.faceEdge2));
}

} // namespace QUtils
