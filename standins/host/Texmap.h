#pragma once
// Texture maps: evaluated per shade point on a shading context, after the host has updated
// them for the time being rendered.
#include "standins/host/Color.h"
#include "standins/host/Matrix3.h"
#include "standins/host/MtlBase.h"

class ShadeContext;

// Texture tiling bits.
constexpr int U_WRAP = 1 << 0;
constexpr int V_WRAP = 1 << 1;

class Texmap : public MtlBase {
public:
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }

    virtual AColor EvalColor(ShadeContext& sc) = 0;
    // The mean of the colour's three components unless the map answers itself.
    virtual float EvalMono(ShadeContext& sc) { return Color(EvalColor(sc)).Intens(); }
    virtual Point3 EvalNormalPerturb(ShadeContext&) { return Point3(0.0f, 0.0f, 0.0f); }

    virtual int GetTextureTiling() { return U_WRAP | V_WRAP; }
    virtual void GetUVTransform(Matrix3& uvtrans) { uvtrans.IdentityMatrix(); }
};
