#pragma once
// The sun's light descriptor for one node and render. Each update refreshes its daylight model
// from the sun's parameters; the renderer then takes direct light and photons through the
// QRenderLight face, and the host's own shading path takes direct light through Illuminate,
// computed with a white BRDF.
#include "plugins/sky/SunSampler.h"
#include "standins/host/LightObject.h"
#include "standins/qrender/QRenderLight.h"

class QuonSun;

class QuonSunObjLightDesc final : public ObjLightDesc,
                                  public QUtils::QRenderLight,
                                  public QUtils::SunSkySetupContextProc {
public:
    QuonSunObjLightDesc(QuonSun* sun, INode* node) : ObjLightDesc(node), sun_(sun) {}
    ~QuonSunObjLightDesc() override;

    // ObjLightDesc.
    int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
               BOOL shadowGeomChanged) override;
    BaseInterface* GetInterface(Interface_ID id) override;
    ExclList* GetExclList() override;
    BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& color, Point3& dir, float& dotNL,
                    float& diffuseCoef) override;

    // QRenderLight.
    void* getInterface(Interface_ID id) override;
    void getPair(int pair[2]) override;
    int query2() override { return 0; }
    int query3() override { return 0; }
    void hook4() override {}
    QUtils::QRenderLight* self() override { return this; }
    void hook6() override {}
    void hook7() override {}
    int query8() override { return 0; }
    void hook9() override {}
    void hook10() override {}
    void directLight(QUtils::Vector& color, QUtils::LightingContext& context,
                     QUtils::BRDFSampler* brdf) override;
    void emitPhoton(QUtils::LightingContext& photon, float powerScale) override;
    int query13() override { return 0; }

    // Hands the descriptor to the child context's light registration.
    void setupContext(QUtils::LightingContext& child) override;

    int enabled() const { return enabled_; }
    const SunSkyParams& params() const { return params_; }
    const SunSkyModelHolder& model() const { return model_; }

private:
    QuonSun* sun_;
    int enabled_ = 1;
    SunSkyParams params_;
    SunSkyModelHolder model_;
};
