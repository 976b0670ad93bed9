#pragma once
// The material's parameter block "SkeletonTexmap parameters" (block 0, the material's
// reference 0): parameter ids, the descriptor and its one-time preparation for the renderer
// library. The rollout's control ids come from the library's counter, 100 to 128 in the
// block's declaration order.
#include "standins/host/ParamBlockDesc2.h"

namespace fastsss {

enum SSSParamId : short {
    shallow_radius = 0,
    subdivs = 1,
    shallow_color = 2,
    bump = 3,
    bump_on = 4,
    bump_multiplier = 5,
    trace_depth = 6,
    bias = 7,
    shallow_texmap = 8,
    shallow_texmap_on = 9,
    shallow_texmap_multiplier = 10,
    color_multiplier = 11,
    deep_radius = 12,
    deep_color = 13,
    // Stored and loaded, read by nothing.
    deep_filter_multiplier = 14,
    deep_texmap = 15,
    deep_texmap_on = 16,
    deep_texmap_multiplier = 17,
    algorithm = 18,
    diffuse_roughness = 19,
    prepass_rate = 20,
    backscatter_depth = 21,
    back_radius = 22,
    back_color = 23,
    back_texmap = 24,
    back_texmap_on = 25,
    back_texmap_multiplier = 26,
    interpolation_samples = 27,
};

// Values of `algorithm`.
inline constexpr int kAlgorithmNaive = 0;
inline constexpr int kAlgorithmFast = 1;

inline constexpr BlockID kSSSBlockId = 0;

ParamBlockDesc2& sssBlockDesc();
// initPBlockDesc with the descriptor, once a process; every path that makes a block calls it.
void prepareSSSBlockDesc();

} // namespace fastsss
