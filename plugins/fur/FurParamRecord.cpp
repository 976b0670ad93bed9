/*
 * Reads the fur object's parameters and maps at one time into a FurParamRecord and derives
 * per-face hair counts from it. readFurParams resets the record, then fills it from block 0
 * through readHeldInt and readHeldFloat, which clamp each value to its descriptor's range. It then
 * copies the object's face-area table and takes block 1's maps, keeping each only while its switch
 * is on. faceHairCount turns the record and a face area into a count.
 */
#include "plugins/fur/FurParamRecord.h"

#include <climits>
#include <cmath>

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/hair/HairGeneration.h"
#include "standins/host/IParamBlock2.h"

using namespace fur;

namespace {
// Used below to reject map_base_chan values outside 0..99.
constexpr int kMapChannels = 100; // 0 vertex colours, 1..99 texture coordinates
} // namespace

void readFurParams(QuonFur* fur, FurParamRecord& r, TimeValue t) {
    // Resetting first means a missing block leaves its fields at their defaults rather than at a
    // previous read.
    r = FurParamRecord();
    if (!fur)
        return;
    if (IParamBlock2* pb = fur->GetParamBlock(kParamsBlock)) {
        r.numSides = readHeldInt(*pb, numSides, t);
        // numKnots is held to 2..100 by its descriptor, then passed through QUtils::clampNumKnots
        // as well.
        r.numKnots = QUtils::clampNumKnots(readHeldInt(*pb, numKnots, t));
        r.thickness = readHeldFloat(*pb, thickness, t);
        r.bend = readHeldFloat(*pb, bend, t);
        // Gravity is a scalar along z only.
        r.gravity = QUtils::Vector(0.0f, 0.0f, readHeldFloat(*pb, gravity, t));
        r.length = readHeldFloat(*pb, length, t);
        r.flatNormals = pb->GetInt(flatNormals, t);
        r.distribution = readHeldInt(*pb, distribution, t);
        r.perFace = readHeldInt(*pb, perFace, t);
        r.perArea = readHeldFloat(*pb, perArea, t);
        r.lengthVar = readHeldFloat(*pb, lengthVar, t);
        r.thicknessVar = readHeldFloat(*pb, thicknessVar, t);
        r.gravityVar = readHeldFloat(*pb, gravityVar, t);
        r.directionVar = readHeldFloat(*pb, directionVar, t);
        r.placement = readHeldInt(*pb, placement, t);
        // materialID has no range: the lowest int stays as it is (it matches no face) rather
        // than wrapping round to the highest.
        int id = pb->GetInt(materialID, t);
        r.materialIndex = id > INT_MIN ? id - 1 : INT_MIN;
    }
    // The area table is taken whether or not block 0 exists; the record points into it without
    // owning it.
    r.areaCount = fur->faceCount();
    r.faceAreas = fur->faceAreas();
    if (IParamBlock2* pb = fur->GetParamBlock(kMapsBlock)) {
        auto mapIfOn = [&](ParamID on, ParamID map) -> Texmap* {
            Texmap* m = pb->GetTexmap(map, t);
            // The texmap is read even when its switch is off, but only returned when the switch is
            // on.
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
        // Example: 5 stays 5, while 100 or -1 become -1.
        r.mapChannel = channel >= 0 && channel < kMapChannels ? channel : -1;
    }
}

int readHeldInt(IParamBlock2& block, ParamID id, TimeValue t) {
    const int v = block.GetInt(id, t);
    // Without a descriptor or a definition for id, the raw value is returned.
    const ParamDef* def = block.GetDesc() ? block.GetDesc()->GetParamDef(id) : nullptr;
    if (!def || !def->has_range)
        return v;
    // The bounds are kept as floats; the ranges of integer parameters are exact in them.
    if (double(v) < double(def->range_low))
        return int(def->range_low);
    if (double(v) > double(def->range_high))
        return int(def->range_high);
    return v;
}

float readHeldFloat(IParamBlock2& block, ParamID id, TimeValue t) {
    const float v = block.GetFloat(id, t);
    const ParamDef* def = block.GetDesc() ? block.GetDesc()->GetParamDef(id) : nullptr;
    if (!def)
        return v;
    // NaN is caught before the range test because every comparison with NaN is false, so the clamp
    // below would pass it through.
    if (std::isnan(v))
        return def->def.f;
    if (!def->has_range)
        return v;
    return v < def->range_low ? def->range_low : (v > def->range_high ? def->range_high : v);
}

int faceHairCount(const FurParamRecord& r, float area) {
    double count =
        r.distribution == kPerFace ? double(r.perFace) : std::floor(double(area) * r.perArea) + 1.0;
    // The negated test also rejects NaN, along with zero and negative counts.
    if (!(count > 0.0))
        return 0;
    // Counts at or above INT_MAX saturate instead of overflowing the int conversion.
    return count >= double(INT_MAX) ? INT_MAX : int(count);
}
