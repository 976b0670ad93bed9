#pragma once
// The moving fur primitive: with motion blur, one spans a pair of consecutive mesh samples of
// its render instance, from shutter fraction time0 (mesh0) to time1 (mesh1). Every hair is
// generated on both meshes with the same face and hair numbers, so with the same random draws,
// and moves linearly between the two; a hair dropped at either time is left out. Otherwise it
// grows like the static primitive (plugins/fur/render/FurPrimitive.h). It carries its own
// shade-data face, since its hits take their texture coordinates from its start mesh.
#include <memory>
#include <vector>

#include "plugins/fur/render/FurHairSource.h"
#include "plugins/fur/render/FurShadingFaces.h"
#include "plugins/fur/render/HairTreeNode.h"

class MovingQuonFurInstance;

namespace QUtils {

class StaticTransformedMesh;
class MovingFurFace;

// The renderer's base of hair geometry that moves over the shutter.
class MovingHairGenerator : public HairTreeNode<MovingPrimitive> {};

} // namespace QUtils

class MovingFurPrimitive final : public QUtils::MovingHairGenerator, public FurHairSource {
public:
    MovingFurPrimitive(MovingQuonFurInstance* instance, QUtils::StaticTransformedMesh* mesh0,
                       float time0, QUtils::StaticTransformedMesh* mesh1, float time1,
                       PluginBase* surfaceProperties, QUtils::Shadeable* shadeable);
    // Frees the faces, strands, segment lines and knot blocks; never touches the meshes.
    ~MovingFurPrimitive() override;

    // Set-up after `parameters` is filled: side tables, no face ids yet, the moving bounds of
    // all hairs, knot blocks of numKnots * 72 bytes.
    void buildFaces();

    MovingQuonFurInstance* instance;
    QUtils::StaticTransformedMesh* mesh0;
    QUtils::StaticTransformedMesh* mesh1;
    PluginBase* surfaceProperties;
    QUtils::Shadeable* shadeable;
    QUtils::MovingBox bounds;
    // The moving box of every source face's hairs, from the set-up.
    std::vector<QUtils::MovingBox> faceBoxes;
    // The set-up's box of the face with renderer id `id`; false when there is none.
    bool faceBox(int id, QUtils::MovingBox& box) const;
    float time0;
    float time1;
    FurShadeData shadeData;

    QUtils::MovingFurFace* face(int i);
    // Places source face k on both meshes; the hair count comes from mesh0's corners (a face cut
    // to the hair bound is counted in *over when given).
    void placeFace(int k, QUtils::MovingFurFace& face, OverLimit* over = nullptr);

    // What the primitive really holds unexpanded: itself and the set-up's face boxes.
    int getMemorySize() override {
        return int(sizeof(MovingFurPrimitive) + faceBoxes.capacity() * sizeof(faceBoxes[0]));
    }
    QUtils::Vector getShadingNormal(const QUtils::RayHitRecord& hit) override {
        return hitLeafShadingNormal(hit);
    }
    QUtils::Vector getGeometricNormal(const QUtils::RayHitRecord& hit) override {
        return hitLeafGeometricNormal(hit);
    }
    void fillShadeRecord(const QUtils::RayHitRecord& hit, QUtils::HitShadeRecord& record) override;
    void getBBox(QUtils::MovingBox& box) override { box = bounds; }
    // code: bits 0-1 the axis, bit 2 the box (0 position, 1 velocity).
    void splitBBox(int code, float position, QUtils::MovingBox& left,
                   QUtils::MovingBox& right) override;
    // Result: allocatedFaces times a face's size.
    int expand(QUtils::ExpansionContext& context, int thread) override;
    int collapse(QUtils::ExpansionContext& context, int thread) override;

private:
    void freeFaces();

    std::unique_ptr<QUtils::MovingFurFace[]> faces_;
};
