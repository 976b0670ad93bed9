#include "plugins/fur/FurParamRecord.h"

#include <climits>
#include <cmath>

#include "platform/host/IParamBlock2.h"
#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/HairGeneration.h"
#include "plugins/fur/QuonFur.h"

using namespace fur;

namespace {
constexpr int kMapChannels = 100; // 0 vertex colours, 1..99 texture coordinates
} // namespace

void readFurParams(QuonFur* fur, FurParamRecord& r, TimeValue t) {
    r = FurParamRecord();
    if (!fur)
        return;
    if (IParamBlock2* pb = fur->GetParamBlock(kParamsBlock)) {
        r.numSides = pb->GetInt(numSides, t);
        r.numKnots = QUtils::clampNumKnots(pb->GetInt(numKnots, t));
        r.thickness = pb->GetFloat(thickness, t);
        r.bend = pb->GetFloat(bend, t);
        r.gravity = QUtils::Vector(0.0f, 0.0f, pb->GetFloat(gravity, t));
        r.length = pb->GetFloat(length, t);
        r.flatNormals = pb->GetInt(flatNormals, t);
        r.distribution = pb->GetInt(distribution, t);
        r.perFace = pb->GetInt(perFace, t);
        r.perArea = pb->GetFloat(perArea, t);
        r.lengthVar = pb->GetFloat(lengthVar, t);
        r.thicknessVar = pb->GetFloat(thicknessVar, t);
        r.gravityVar = pb->GetFloat(gravityVar, t);
        r.directionVar = pb->GetFloat(directionVar, t);
        r.placement = pb->GetInt(placement, t);
        // materialID has no range: the lowest int stays as it is (it matches no face) rather
        // than wrapping round to the highest.
        int id = pb->GetInt(materialID, t);
        r.materialIndex = id > INT_MIN ? id - 1 : INT_MIN;
    }
    r.areaCount = fur->faceCount();
    r.faceAreas = fur->faceAreas();
    if (IParamBlock2* pb = fur->GetParamBlock(kMapsBlock)) {
        auto mapIfOn = [&](ParamID on, ParamID map) -> Texmap* {
            Texmap* m = pb->GetTexmap(map, t);
            return pb->GetInt(on, t) ? m : nullptr;
        };
        r.lengthMap = mapIfOn(map_length_on, map_length);
        r.directionMap = mapIfOn(map_direction_on, map_direction);
        r.initialDirectionMap = mapIfOn(map_initialDirection_on, map_initialDirection);
        r.bendMap = mapIfOn(map_bend_on, map_bend);
        r.gravityMap = mapIfOn(map_gravity_on, map_gravity);
        r.densityMap = mapIfOn(map_density_on, map_density);
        r.thicknessMap = mapIfOn(map_thickness_on, map_thickness);
        // A channel from a scene outside the mesh's channels names none, so no texture
        // coordinates are looked up for it.
        int channel = pb->GetInt(map_base_chan, t);
        r.mapChannel = channel >= 0 && channel < kMapChannels ? channel : -1;
    }
}

int faceHairCount(const FurParamRecord& r, float area) {
    double count =
        r.distribution == kPerFace ? double(r.perFace) : std::floor(double(area) * r.perArea) + 1.0;
    if (!(count > 0.0))
        return 0;
    return count >= double(INT_MAX) ? INT_MAX : int(count);
}
