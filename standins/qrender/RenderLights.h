#pragma once
// Two plain lights for test scenes, with the renderer's light face: a directional light and a
// point light (no falloff beyond the inverse square). Their direct light passes each light's
// one sample through the BRDF's eval (flags 3, light weight 1e18: a point-like source) after a
// shadow ray traced in the shading context.
#include "standins/qrender/QRenderLight.h"

namespace QUtils {

class PlainLight : public QRenderLight {
public:
    void* getInterface(Interface_ID) override { return nullptr; }
    void getPair(int pair[2]) override { pair[0] = pair[1] = 0; }
    int query2() override { return 0; }
    int query3() override { return 0; }
    void hook4() override {}
    QRenderLight* self() override { return this; }
    void hook6() override {}
    void hook7() override {}
    int query8() override { return 0; }
    void hook9() override {}
    void hook10() override {}
    void emitPhoton(LightingContext&, float) override {}
    int query13() override { return 0; }

    Vector color{1.0f, 1.0f, 1.0f};
    int shadows = 1;

protected:
    // The light of one sample towards `toLight` (unit) reaching as far as `reach`, through
    // the BRDF into `out`.
    void lightSample(Vector& out, LightingContext& context, BRDFSampler* brdf,
                     const Vector& toLight, double reach, const Vector& arriving);
};

// Light travelling along `direction` (unit length after construction) with the colour
// `color` on a surface facing it.
class DirectionalLight final : public PlainLight {
public:
    explicit DirectionalLight(const Vector& travel, const Vector& c = Vector(1.0f, 1.0f, 1.0f));
    void directLight(Vector& out, LightingContext& context, BRDFSampler* brdf) override;
    Vector direction;
};

// Light from a point: `color` / distance^2.
class PointLight final : public PlainLight {
public:
    explicit PointLight(const Vector& where, const Vector& c = Vector(1.0f, 1.0f, 1.0f));
    void directLight(Vector& out, LightingContext& context, BRDFSampler* brdf) override;
    Vector position;
};

} // namespace QUtils
