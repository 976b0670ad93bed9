#pragma once
// The layer colours of one shade point: each layer's base colour from the render cache,
// blended with its map's colour at the host shade context when the map is in use, raised to
// color_multiplier, then attenuated by the layers above it.
#include "plugins/fastsss/SSSRenderCache.h"
#include "plugins/fastsss/SSSShading.h"

class ShadeContext;

namespace fastsss {

// s, d' and b' at the shade context (none: the base colours, no maps). Without withBack the
// back colour is left black and its map is not evaluated.
LayerColors shadeLayerColors(const SSSRenderCache& cache, ShadeContext* sc, bool withBack = true);

// One layer's colour before attenuation: base under the map (when used) to the power.
Vector layerColor(const Vector& base, Texmap* map, float multiplier, float power, ShadeContext* sc);

} // namespace fastsss
