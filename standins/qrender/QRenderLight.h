#pragma once
// The renderer's light interface, found on a host light descriptor by its Interface_ID: direct
// light at a shade point through the point's BRDF, and photon emission. Fourteen operations in
// this slot order; the unnamed ones are the renderer's.
#include "standins/host/Animatable.h"
#include "standins/quon/LightingContext.h"
#include "standins/quon/ShadingInterfaces.h"

namespace QUtils {

inline const Interface_ID QRENDER_LIGHT_INTERFACE_ID(0xffff, 0x12122005);

class QRenderLight : public BaseInterface {
public:
    Interface_ID GetID() override { return QRENDER_LIGHT_INTERFACE_ID; }

    virtual void* getInterface(Interface_ID id) = 0; // 0
    virtual void getPair(int pair[2]) = 0;           // 1
    virtual int query2() = 0;                        // 2
    virtual int query3() = 0;                        // 3
    virtual void hook4() = 0;                        // 4
    virtual QRenderLight* self() = 0;                // 5
    virtual void hook6() = 0;                        // 6
    virtual void hook7() = 0;                        // 7
    virtual int query8() = 0;                        // 8
    virtual void hook9() = 0;                        // 9
    virtual void hook10() = 0;                       // 10
    // 11: the light reaching the shade point of `context` through `brdf`.
    virtual void directLight(Vector& color, LightingContext& context, BRDFSampler* brdf) = 0;
    // 12: launches one photon through the photon context.
    virtual void emitPhoton(LightingContext& photon, float powerScale) = 0;
    virtual int query13() = 0; // 13
};

} // namespace QUtils
