#pragma once
// Texture coordinates of hits. A DefaultShadeData face (a registry) answers the coordinates of
// the hit in a shading context from the three per-face coordinates that the object gives
// (faceTextureCoords), blended with the barycentric coordinates of the context's shade record.
// Objects expose it to the renderer through a DefaultQuonShadeData interface found under
// DEFAULT_QUON_SHADE_DATA_ID.
#include "standins/qrender/InterfaceRegistry.h"
#include "standins/quon/QuonMath.h"

namespace QUtils {

class QuonContext;

constexpr PluginInterfaceID DEFAULT_QUON_SHADE_DATA_ID = 0xFFFF0002ull;

// The interface under which a shade-data face is found; getPluginBase gives the face.
class DefaultQuonShadeData : public PluginInterface {
public:
    PluginInterfaceID getInterfaceID() override { return DEFAULT_QUON_SHADE_DATA_ID; }
};

class DefaultShadeData : public PluginBase {
public:
    // The coordinates of the hit in a channel: c0 * b0 + c1 * b1 + c2 * b2 with the face's
    // coordinates c and the shade record's barycentric b; (0, 0, 0) when the face has none.
    virtual Vector getUVWcoords(QuonContext& context, int channel);
    // Their screen derivatives: zero (the renderer keeps no ray differentials here).
    virtual void getUVWderivs(QuonContext& context, int channel, Vector derivs[2]);
    // The directions in which u and v grow across the hit face (unit length, zero when the
    // coordinates do not span the face), and the face normal.
    virtual void getUVWbases(QuonContext& context, int channel, Vector bases[3]);
    // The unit normal of the hit face (from its edges in the shade record).
    virtual Vector getUVWnormal(QuonContext& context, int channel);
    // The kind of shade data; 7 for this default.
    virtual int getShadeDataKind() { return 7; }
    // The same as getUVWbases.
    virtual void getBumpBases(QuonContext& context, int channel, Vector bases[3]) {
        getUVWbases(context, channel, bases);
    }
    // The three corner coordinates of the hit's face in a channel; 1 when present.
    virtual int faceTextureCoords(int channel, QuonContext& context, Vector uvw[3]) = 0;
};

} // namespace QUtils
