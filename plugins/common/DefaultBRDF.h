#pragma once
// The default operations every BRDF of the plug-ins shares: a BRDFSampler face followed by its
// BSDFSampler face, with the renderer's hooks and queries answered the same way. A BRDF
// derives from it and supplies filterLight, eval, shade and getBRDF.
#include "standins/quon/LightingContext.h"
#include "standins/quon/ShadingInterfaces.h"

namespace QUtils {

class DefaultBRDFSampler : public BRDFSampler, public BSDFSampler {
public:
    // The context's colour triple.
    Vector getContextColor(LightingContext& context) override;
    // Slot 2 runs slot 0.
    Vector filterLight2(Vector& lightColor) override;
    void hook4(float) override {}
    void hook5(void*) override {}
    int query6() override { return 1; }
    int query8(void*, void*) override { return 0; }
    // No transparency.
    Vector getTransparency(void*) override { return Vector(); }
    Vector copyColor(void*, const Vector& color) override { return color; }
    // max(0, 1 - t) of this object's transparency t, component by component.
    Vector getOpacity(void* arg, void* b) override;
    int query12(void*, void*, void*) override { return 0; }
    double query13(int, int, int, int) override { return 0.0; }
    int query14() override { return 0; }

protected:
    ~DefaultBRDFSampler() = default;
};

} // namespace QUtils
