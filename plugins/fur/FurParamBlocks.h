#pragma once
// The fur object's three parameter blocks: their ids (block id = reference index), the ids of
// their parameters, the controls of their rollouts, and the static descriptors, owned by the
// fur's class descriptor and built when the library loads.
#include "standins/host/ParamBlockDesc2.h"

namespace fur {

// Blocks, each its own reference of the fur object.
enum FurBlock : BlockID {
    kParamsBlock = 0,  // "QuonFurParams"
    kMapsBlock = 1,    // "QuonFurMaps"
    kDisplayBlock = 2, // "QuonFurDisplay"
};
constexpr int kNumBlocks = 3;

// Parameters of the three blocks (ids are unique across them).
enum FurParam : ParamID {
    // QuonFurParams
    sourceNode = 0,
    numSides = 1,
    numKnots = 2,
    thickness = 3,
    gravity = 4,
    length = 5,
    lengthVar = 6,
    distribution = 7,
    perFace = 8,
    perArea = 9,
    thicknessVar = 10,
    gravityVar = 11,
    directionVar = 12,
    placement = 13,
    materialID = 14,
    referenceFrame = 15,
    generateWcoord = 16,
    wChannel = 17,
    flatNormals = 18,
    bend = 25,
    // QuonFurMaps
    map_length_on = 19,
    map_length = 20,
    map_direction_on = 21,
    map_direction = 22,
    map_bend_on = 23,
    map_bend = 24,
    map_gravity_on = 26,
    map_gravity = 27,
    map_base_chan = 28,
    map_density_on = 29,
    map_density = 30,
    map_thickness_on = 31,
    map_thickness = 32,
    map_initialDirection_on = 36,
    map_initialDirection = 37,
    // QuonFurDisplay
    viewport_preview = 33,
    viewport_maxHairs = 34,
    viewport_autoUpdate = 35,
};

// Values of `distribution` and `placement`.
constexpr int kPerFace = 0;
constexpr int kPerArea = 1;
constexpr int kEntireObject = 0;
constexpr int kSelectedFaces = 1;
constexpr int kByMaterialID = 2;

// Dialog resources and string ids of the rollouts.
constexpr int kParamsDialog = 101;
constexpr int kMapsDialog = 102;
constexpr int kDisplayDialog = 103;
constexpr int kParamsTitle = 2;   // "Parameters"
constexpr int kMapsTitle = 22;    // "Maps"
constexpr int kDisplayTitle = 37; // "Viewport display"

// Controls that belong to no parameter.
constexpr int kRefFrameLabel = 1032;
constexpr int kChannelLabel = 1036;
constexpr int kManualUpdateButton = 1052;

// The descriptor of block 0, 1 or 2; none otherwise.
ParamBlockDesc2* furBlockDesc(int block);

} // namespace fur
