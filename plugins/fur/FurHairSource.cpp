/*
 * Supplies hairs to fur faces from a parameter record. It picks which mesh faces carry fur and how
 * many hairs each one gets. It generates hair knots and frames through the shared generator, with
 * face numbers taken relative to faceBase. It hands out fixed-size knot blocks from one pool, and
 * setUp must run before any block is handed out because it sizes them from the current knot count.
 */
#include "plugins/fur/FurHairSource.h"

#include <cmath>

#include "platform/host/Mesh.h"
#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/HairGeneration.h"

using QUtils::Vector;

FurHairSource::FurHairSource(const QUtils::StaticTransformedMesh* mapMesh)
    : RecordHairGenerator(parameters), mapper_(parameters, mapMesh) {}

FurHairSource::~FurHairSource() = default;

void FurHairSource::setUp(size_t bytesPerKnot) {
    faceBase = -1;
    usedFaces = 0;
    allocatedFaces = 0;
    for (int i = 0; i < 4; ++i) {
        // 6.2831855 is 2 pi in single precision: the directions 0, 90, 180 and 270 degrees.
        float angle = float(i) * 6.2831855f / 4.0f;
        sideCos[i] = float(std::cos(double(angle)));
        sideSin[i] = float(std::sin(double(angle)));
    }
    // Each block holds knotCount() knots of bytesPerKnot bytes, so a change of numKnots needs
    // another setUp.
    knotBlocks_.setElementSize(size_t(knotCount()) * bytesPerKnot);
}

int FurHairSource::knotCount() const {
    return QUtils::clampNumKnots(parameters.numKnots);
}

bool FurHairSource::faceHasArea(int k) const {
    // With no area list, or an index past its end, a face counts as having area.
    if (!parameters.faceAreas || k >= parameters.areaCount)
        return true;
    return parameters.faceAreas[k] > 0.0f;
}

bool FurHairSource::faceChosen(const Mesh& mesh, int k) const {
    switch (parameters.placement) {
    case fur::kSelectedFaces:
        return mesh.FaceSel()[k];
    case fur::kByMaterialID:
        return int(mesh.getFaceMtlIndex(k)) == parameters.materialIndex;
    default:
        return true;
    }
}

int FurHairSource::chosenFaceCount(const Mesh& mesh, int faceLimit) const {
    // Every other placement chooses every face, so no scan is needed.
    if (parameters.placement != fur::kSelectedFaces && parameters.placement != fur::kByMaterialID)
        return faceLimit;
    int chosen = 0;
    for (int k = 0; k < faceLimit; ++k)
        if (faceChosen(mesh, k))
            ++chosen;
    return chosen;
}

int FurHairSource::hairCount(const Mesh& mesh, int k, const Vector placed[3]) const {
    float area;
    // Stored areas are used only when the list has one entry per mesh face. Otherwise the area is
    // half the length of the cross product; for example, (0,0,0), (2,0,0) and (0,3,0) give 3.
    if (parameters.faceAreas && parameters.areaCount == mesh.getNumFaces()) {
        area = parameters.faceAreas[k];
    } else {
        area = 0.5f * QUtils::length(QUtils::cross(placed[1] - placed[0], placed[2] - placed[0]));
    }
    return faceHairCount(parameters, area);
}

// The thread argument is not used: every thread shares one block pool.
void* FurHairSource::allocKnotBlock(int) {
    return knotBlocks_.allocate();
}

void FurHairSource::freeKnotBlock(void* block, int) {
    knotBlocks_.release(block);
}

void FurHairSource::getSideDirections(float*& cosines, float*& sines) {
    cosines = sideCos;
    sines = sideSin;
}

int FurHairSource::generateHair(int face, int hairIndex, const Vector verts[3],
                                const Vector normals[3], Vector* knots, Vector* frameA,
                                Vector* frameB) {
    return QUtils::generateHair(*this, mapper_, face - faceBase, hairIndex, verts, normals, knots,
                                frameA, frameB);
}

Vector FurHairSource::hairRootBarycentric(int face, int hairIndex) {
    return QUtils::hairRootBarycentric(face - faceBase, hairIndex);
}
