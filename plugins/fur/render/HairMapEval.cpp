/*
 * Evaluates the fur's texture maps at a hair root. Each map gets a FurSCTex shading context built
 * from the mesh, the face and the root's barycentric coordinates. Mono maps answer a scalar.
 * Direction maps answer a vector in a frame around the normal, whose tangents come from
 * faceTangentFrame when the channel has texture coordinates. HairMapEval forwards each HairMapper
 * query to one of these functions, using the map its record holds for that query.
 */
#include "plugins/fur/render/HairMapEval.h"

#include <cmath>

#include "plugins/fur/render/FurSCTex.h"
#include "standins/host/Texmap.h"
#include "standins/qrender/StaticTransformedMesh.h"

using QUtils::Vector;

namespace {

// Vectors no longer than eps come back unchanged, so a zero direction stays zero instead of
// dividing by zero.
Vector normalizedAbove(const Vector& v, float eps) {
    float l = QUtils::length(v);
    return l > eps ? v / l : v;
}

} // namespace

float evalHairMono(Texmap* map, const QUtils::StaticTransformedMesh* mesh, int face,
                   const Vector& bary) {
    // With no map, no context is built and the neutral factor 1 is returned.
    if (!map)
        return 1.0f;
    FurSCTex sc(mesh, face, bary);
    float v = map->EvalMono(sc);
    // What the map attached to the context while it evaluated.
    sc.ReleaseAllInterfaces();
    return v;
}

Vector evalHairDirection(Texmap* map, const QUtils::StaticTransformedMesh* mesh, int channel,
                         int face, const Vector& bary, const Vector& n, const Vector verts[3]) {
    if (!map)
        return n;
    FurSCTex sc(mesh, face, bary);
    AColor c = map->EvalColor(sc);
    sc.ReleaseAllInterfaces();

    // A frame around the normal, replaced by the face's texture directions where the channel
    // has coordinates. A normal along Z (a ground plane without coordinates) has no horizontal
    // part to turn: it takes X, where the frame of a normal leaning towards +Y tends.
    const float horizontal = std::sqrt(n.x * n.x + n.y * n.y);
    // The fallback frame is (n.y, -n.x, 0) over the length of its horizontal part. For n = (0, 1,
    // 0) this gives t1 = (1, 0, 0) and t2 = normalize(cross(n, t1)) = (0, 0, -1). For n = (0, 0,
    // 1) it gives t1 = X and t2 = Y.
    Vector t1 = horizontal > 0.0f ? Vector(n.y, -n.x, 0.0f) / horizontal : Vector(1.0f, 0.0f, 0.0f);
    Vector t2 = QUtils::normalize(QUtils::cross(n, t1));
    Vector first, second;
    if (faceTangentFrame(mesh ? mesh->getMeshInfo() : nullptr, channel, face, verts, first,
                         second)) {
        t1 = first;
        t2 = second;
    }
    // The colour's r and g are centred on 0.5 and b scales the normal, so (0.5, 0.5, 1) gives n
    // and (1, 0.5, 0) gives half of t1.
    return (c.r - 0.5f) * t1 + (c.g - 0.5f) * t2 + c.b * n;
}

int faceTangentFrame(const QUtils::StaticMeshInfo* mesh, int channel, int face,
                     const Vector verts[3], Vector& first, Vector& second) {
    if (!mesh)
        return 0;
    Point3 uv[3];
    // A face without coordinates in the channel answers 0 and leaves first and second untouched;
    // the caller then keeps its own frame.
    if (!mesh->getTexCoords(uv, channel, face, 0))
        return 0;
    const Vector e1 = verts[1] - verts[0];
    const Vector e2 = verts[2] - verts[0];
    const float ds1 = uv[1].x - uv[0].x, ds2 = uv[2].x - uv[0].x;
    const float dt1 = uv[1].y - uv[0].y, dt2 = uv[2].y - uv[0].y;
    // This solves e1 = ds1 T + dt1 B and e2 = ds2 T + dt2 B for T and B. For corners (0,0,0),
    // (1,0,0), (0,1,0) with coordinates (0,0), (2,0), (0,1): d = 2, first = e1 / 2 = (0.5, 0, 0)
    // and second = e2.
    const float d = ds1 * dt2 - ds2 * dt1;
    if (std::fabs(d) >= 1e-12f) {
        first = (dt2 * e1 - dt1 * e2) / d;
        second = (ds1 * e2 - ds2 * e1) / d;
    } else {
        // No area in texture space: each direction from whichever edge moves its coordinate.
        first = std::fabs(ds1) > 1e-6f ? e1 / ds1 : std::fabs(ds2) > 1e-6f ? e2 / ds2 : Vector();
        second = std::fabs(dt1) > 1e-6f ? e1 / dt1 : std::fabs(dt2) > 1e-6f ? e2 / dt2 : Vector();
    }
    first = normalizedAbove(first, 1e-12f);
    second = normalizedAbove(second, 1e-12f);
    // The answer is 1 even when a direction came out zero, because the channel had coordinates.
    return 1;
}

// The root and vector arguments are not used; only the face and the barycentric coordinates reach
// the map.
float HairMapEval::mapLength(int face, const Vector& bary, const Vector&, const Vector&) {
    return evalHairMono(record_.lengthMap, mesh_, face, bary);
}

Vector HairMapEval::mapDirection(int face, const Vector& bary, const Vector&, const Vector& n,
                                 const Vector verts[3]) {
    // The direction map and the initial-direction map both read tangents from record_.mapChannel.
    return evalHairDirection(record_.directionMap, mesh_, record_.mapChannel, face, bary, n, verts);
}

Vector HairMapEval::mapInitialDirection(int face, const Vector& bary, const Vector&,
                                        const Vector& n, const Vector verts[3]) {
    return evalHairDirection(record_.initialDirectionMap, mesh_, record_.mapChannel, face, bary, n,
                             verts);
}

float HairMapEval::mapBend(int face, const Vector& bary, const Vector&, const Vector&) {
    return evalHairMono(record_.bendMap, mesh_, face, bary);
}

float HairMapEval::mapGravity(int face, const Vector& bary, const Vector&, const Vector&) {
    return evalHairMono(record_.gravityMap, mesh_, face, bary);
}

float HairMapEval::mapDensity(int face, const Vector& bary, const Vector&, const Vector&) {
    return evalHairMono(record_.densityMap, mesh_, face, bary);
}

float HairMapEval::mapThickness(int face, const Vector& bary, const Vector&, const Vector&) {
    return evalHairMono(record_.thicknessMap, mesh_, face, bary);
}
