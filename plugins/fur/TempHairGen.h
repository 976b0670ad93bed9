#pragma once
// The hair generator of one viewport preview rebuild: the mesh the hairs grow on (in world
// space) and a copy of the fur parameters, and, as its mapper face, the fur's maps evaluated at
// the hair roots. Face indices pass unchanged to the generation routines.
#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/HairGeneration.h"
#include "plugins/fur/HairGenerator.h"
#include "plugins/fur/HairMapEval.h"
#include "plugins/fur/HairMapper.h"

namespace QUtils {
class StaticTransformedMesh;
}

class TempHairGen : public QUtils::HairGenerator, public HairMapper {
public:
    explicit TempHairGen(const QUtils::StaticTransformedMesh* mesh)
        : mesh_(mesh), maps_(record, mesh) {}
    TempHairGen(const TempHairGen&) = delete;
    TempHairGen& operator=(const TempHairGen&) = delete;

    FurParamRecord record;

    const QUtils::StaticTransformedMesh* mesh() const { return mesh_; }

    // The parameter queries answer from the record (no side directions).
    int getNumSides() override { return 4; }
    int getNumKnots() override { return QUtils::clampNumKnots(record.numKnots); }
    void getSideDirections(float*& cosines, float*& sines) override { cosines = sines = nullptr; }
    float getThickness() override { return record.thickness; }
    QUtils::Vector getGravity() override { return record.gravity; }
    float getLength() override { return record.length; }
    float getBend() override { return record.bend; }
    float getLengthVar() override { return record.lengthVar; }
    float getDirectionVar() override { return record.directionVar; }
    float getThicknessVar() override { return record.thicknessVar; }
    float getGravityVar() override { return record.gravityVar; }
    int getFlatNormals() override { return record.flatNormals; }
    int generateHair(int face, int hairIndex, const QUtils::Vector verts[3],
                     const QUtils::Vector normals[3], QUtils::Vector* knots, QUtils::Vector* frameA,
                     QUtils::Vector* frameB) override;
    QUtils::Vector hairRootBarycentric(int face, int hairIndex) override;

    // The mapper face: the record's maps evaluated as at render time.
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
    const QUtils::StaticTransformedMesh* mesh_;
    HairMapEval maps_;
};
