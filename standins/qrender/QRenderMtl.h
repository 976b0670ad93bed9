#pragma once
// The renderer's face of a material, asked of a host material by the 32-bit interface id
// QRENDER_MTL_INTERFACE: render begin and end, a BSDF per shade point (made and given back on
// the shading thread), and the render channels the shading writes. Eight operations in this
// slot order; the unnamed one is the renderer's.
#include "standins/host/Interval.h"
#include "standins/host/WinTypes.h"

class Mtl;
class ShadeContext;

namespace QUtils {

class BSDFSampler;
class LightingContext;
class QuonCore;

inline constexpr ULONG QRENDER_MTL_INTERFACE = 0x13072005;

class QRenderMtl {
public:
    // 0: before the render's first frame (the material's Update has run).
    virtual void renderBegin(TimeValue t, QuonCore* core) = 0;
    // 1: after the render.
    virtual void renderEnd(QuonCore* core) = 0;
    // 2, 3: around each frame.
    virtual void frameBegin(TimeValue t, QuonCore* core) = 0;
    virtual void frameEnd(QuonCore* core) = 0;
    // 4: the BSDF of the shade point of `context` (null: the material shades nothing there).
    virtual BSDFSampler* newBSDF(LightingContext* context, int flags) = 0;
    // 5: gives a BSDF from newBSDF back (null is ignored).
    virtual void deleteBSDF(LightingContext* context, BSDFSampler* bsdf) = 0;
    // 6: the renderer renders the channel with this identifier; shading writes it.
    virtual void addRenderChannel(int channel) = 0;
    // 7: the renderer's query.
    virtual int query7(void* arg) = 0;

    // The host's shading of this material: at a host shade context of the renderer's (one that
    // carries a renderer context), the BSDF's shading as the renderer does it, with colour and
    // transparency in sc.out; elsewhere black and opaque.
    void shade(ShadeContext& sc);

protected:
    ~QRenderMtl() = default;
};

// The material face of a host material, or null when it has none.
QRenderMtl* getQRenderMtl(Mtl* mtl);

// Shades the hit of `context` with the material's BSDF as the renderer does, on every ray at
// any depth: newBSDF; the BRDF of kind 0 shades with the indirect switch, then the light loop
// adds the direct light of every light of the scene through the BRDF's eval (each light's
// samples, with their shadow rays); deleteBSDF. The result stays in the
// context's result record. 0 when the material gave no BSDF (the record is then black, with
// transparency white: nothing drawn).
int shadeWithMaterial(LightingContext& context, QRenderMtl& mtl, int indirect);

} // namespace QUtils
