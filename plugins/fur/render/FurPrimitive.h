#pragma once
// The static fur primitive: what a fur render instance without motion blur hands to the ray
// server for one frame. It is the root of a tree that grows only where rays go: it expands
// into fur faces, one for every chosen source triangle with a positive area entry, a face into
// hair strands, a strand into segment lines. Its box covers the hairs of every face of the
// mesh, whatever the placement (the hairs are generated once for it at set-up); faces get
// renderer ids faceBase + source face index, reserved at the first expansion, so expanding
// again after a collapse gives the same ids.
#include <memory>
#include <vector>

#include "plugins/fur/render/FurHairSource.h"
#include "plugins/fur/render/HairTreeNode.h"

class PluginBase;

namespace QUtils {

class Shadeable;
class DefaultShadeData;
class StaticTransformedMesh;
class StaticFurFace;

// The renderer's base of hair geometry that stands still: an expandable primitive with a hair
// generator's knot blocks.
class StaticHairGenerator : public HairTreeNode<StaticPrimitive> {};

} // namespace QUtils

class StaticFurPrimitive final : public QUtils::StaticHairGenerator, public FurHairSource {
public:
    // The instance's placed mesh and shading faces (not owned; they outlive the primitive).
    StaticFurPrimitive(QUtils::StaticTransformedMesh* mesh, PluginBase* surfaceProperties,
                       QUtils::Shadeable* shadeable, QUtils::DefaultShadeData* shadeData);
    // Frees the faces (with their strands and segment lines) and the knot blocks; never touches
    // the mesh.
    ~StaticFurPrimitive() override;

    // Set-up after `parameters` is filled: side tables, no face ids yet, the bounds of all
    // hairs, knot blocks of numKnots * 36 bytes.
    void buildFaces();

    QUtils::StaticTransformedMesh* mesh;
    PluginBase* surfaceProperties;
    QUtils::Shadeable* shadeable;
    QUtils::DefaultShadeData* shadeData;
    QUtils::StaticBox bounds;
    // The box of every source face's hairs, from the set-up (empty for faces without hair).
    std::vector<QUtils::StaticBox> faceBoxes;
    // The set-up's box of the face with renderer id `id`; false when there is none.
    bool faceBox(int id, QUtils::StaticBox& box) const;

    // The faces of the last expansion (usedFaces of them).
    QUtils::StaticFurFace* face(int i);
    // Places source face k: corners and vertex normals in render space, hair count, id
    // k + faceBase; a face cut to the hair bound is counted in *over when given.
    void placeFace(int k, QUtils::StaticFurFace& face, OverLimit* over = nullptr);

    // What the primitive really holds unexpanded: itself and the set-up's face boxes.
    int getMemorySize() override {
        return int(sizeof(StaticFurPrimitive) + faceBoxes.capacity() * sizeof(faceBoxes[0]));
    }
    // Forward to the hit segment line.
    QUtils::Vector getShadingNormal(const QUtils::RayHitRecord& hit) override {
        return hitLeafShadingNormal(hit);
    }
    QUtils::Vector getGeometricNormal(const QUtils::RayHitRecord& hit) override {
        return hitLeafGeometricNormal(hit);
    }
    // The shading record of a hit on one of this primitive's segment lines.
    void fillShadeRecord(const QUtils::RayHitRecord& hit, QUtils::HitShadeRecord& record) override;
    void getBBox(QUtils::StaticBox& box) override { box = bounds; }
    void splitBBox(int axis, float position, QUtils::StaticBox& left,
                   QUtils::StaticBox& right) override;
    // Result: allocatedFaces times a face's size.
    int expand(QUtils::ExpansionContext& context, int thread) override;
    int collapse(QUtils::ExpansionContext& context, int thread) override;

private:
    void freeFaces();

    std::unique_ptr<QUtils::StaticFurFace[]> faces_;
};
