#pragma once
// The hair generator of one viewport preview rebuild: the mesh the hairs grow on (in world
// space) and a copy of the fur parameters, and, as its mapper face, the fur's maps evaluated at
// the hair roots exactly as at render time. Face indices pass unchanged to the generation
// routines.
#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/hair/RecordHairGenerator.h"
#include "plugins/fur/render/HairMapEval.h"

namespace QUtils {
class StaticTransformedMesh;
}

class TempHairGen : public RecordHairGenerator, public HairMapEval {
public:
    explicit TempHairGen(const QUtils::StaticTransformedMesh* mesh)
        : RecordHairGenerator(record), HairMapEval(record, mesh) {}
    TempHairGen(const TempHairGen&) = delete;
    TempHairGen& operator=(const TempHairGen&) = delete;

    FurParamRecord record;

    // No side directions.
    void getSideDirections(float*& cosines, float*& sines) override { cosines = sines = nullptr; }
    int generateHair(int face, int hairIndex, const QUtils::Vector verts[3],
                     const QUtils::Vector normals[3], QUtils::Vector* knots, QUtils::Vector* frameA,
                     QUtils::Vector* frameB) override;
    QUtils::Vector hairRootBarycentric(int face, int hairIndex) override;
};
