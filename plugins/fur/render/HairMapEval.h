#pragma once
// The fur's maps evaluated at a hair root, the same for render time and the viewport preview.
//
// Mono maps (length, bend, gravity, density, thickness) give their value in a FurSCTex at the
// root; direction maps turn their colour (r, g, b) into (r - 0.5) T1 + (g - 0.5) T2 + b N
// around the interpolated normal N, with T1, T2 the directions in which the face's texture
// coordinates of the base map channel grow (or, without coordinates there, a frame around N,
// which is not a number for N along Z). So (0.5, 0.5, 1) gives N. An absent map gives the
// neutral value, 1 or N, without building a context.
#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/hair/HairMapper.h"

class Texmap;

namespace QUtils {
class StaticMeshInfo;
class StaticTransformedMesh;
} // namespace QUtils

// The mono value of a map at a root of the face; 1 without a map.
float evalHairMono(Texmap* map, const QUtils::StaticTransformedMesh* mesh, int face,
                   const QUtils::Vector& bary);

// The direction a direction map gives at a root of the face; n without a map.
QUtils::Vector evalHairDirection(Texmap* map, const QUtils::StaticTransformedMesh* mesh,
                                 int channel, int face, const QUtils::Vector& bary,
                                 const QUtils::Vector& n, const QUtils::Vector verts[3]);

// The directions in which the face's first and second texture coordinates of a channel grow
// across the face with corners verts, each of unit length unless it is (nearly) zero: 1, or 0
// when the face has no texture coordinates in that channel.
int faceTangentFrame(const QUtils::StaticMeshInfo* mesh, int channel, int face,
                     const QUtils::Vector verts[3], QUtils::Vector& first, QUtils::Vector& second);

// The mapper of one parameter record (maps none while switched off) on one placed mesh (for a
// moving primitive, the one at its start sample).
class HairMapEval : public HairMapper {
public:
    HairMapEval(const FurParamRecord& record, const QUtils::StaticTransformedMesh* mesh)
        : record_(record), mesh_(mesh) {}
    ~HairMapEval() = default;
    HairMapEval(const HairMapEval&) = delete;
    HairMapEval& operator=(const HairMapEval&) = delete;

    const QUtils::StaticTransformedMesh* mesh() const { return mesh_; }

    float mapLength(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                    const QUtils::Vector& v) override;
    QUtils::Vector mapDirection(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                                const QUtils::Vector& n, const QUtils::Vector verts[3]) override;
    QUtils::Vector mapInitialDirection(int face, const QUtils::Vector& bary,
                                       const QUtils::Vector& root, const QUtils::Vector& n,
                                       const QUtils::Vector verts[3]) override;
    float mapBend(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                  const QUtils::Vector& n) override;
    float mapGravity(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                     const QUtils::Vector& n) override;
    float mapDensity(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                     const QUtils::Vector& n) override;
    float mapThickness(int face, const QUtils::Vector& bary, const QUtils::Vector& root,
                       const QUtils::Vector& n) override;

private:
    const FurParamRecord& record_;
    const QUtils::StaticTransformedMesh* mesh_;
};
