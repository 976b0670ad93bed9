/*
 * Computes the layer colours of a shade point. layerColor blends a base colour with its map and
 * applies the power, and shadeLayerColors does this for each layer before attenuateLayers derives
 * d' and b'.
 */
#include "plugins/fastsss/SSSLayers.h"

#include "standins/host/ShadeContext.h"
#include "standins/host/Texmap.h"

namespace fastsss {

Vector layerColor(const Vector& base, Texmap* map, float multiplier, float power,
                  ShadeContext* sc) {
    Vector c = base;
    // Without a map or a shade context the base colour is used as it is, still raised to the
    // power.
    if (map && sc) {
        const AColor m = map->EvalColor(*sc);
        c = blendLayerMap(base, Vector(m.r, m.g, m.b), m.a, multiplier);
    }
    return powColor(c, power);
}

LayerColors shadeLayerColors(const SSSRenderCache& cache, ShadeContext* sc, bool withBack) {
    const float p = cache.colorMultiplier;
    const Vector s =
        layerColor(cache.shallowColor, cache.shallowMap, cache.shallowMultiplier, p, sc);
    const Vector d = layerColor(cache.deepColor, cache.deepMap, cache.deepMultiplier, p, sc);
    const Vector b = withBack
                         ? layerColor(cache.backColor, cache.backMap, cache.backMultiplier, p, sc)
                         : Vector();
    return attenuateLayers(s, d, b);
}

} // namespace fastsss
