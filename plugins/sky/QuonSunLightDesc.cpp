/*
 * The sun's light for one render. Update gathers the sun's parameters at t, scales them
 * photometrically through the render's tone operator when there is one, and builds its model. The
 * renderer's own lighting then calls directLight and emitPhoton on that model. Host shading calls
 * Illuminate, which tests the surface normal against the sun disc first. GetInterface answers only
 * the renderer's light interface.
 */
#include "plugins/sky/QuonSunLightDesc.h"

#include <cmath>

#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SunParamBlock.h"
#include "plugins/sky/WhiteBRDF.h"
#include "standins/host/ToneOperator.h"
#include "standins/qrender/QuonShadeContext.h"

namespace {

// Gives the tone operator's scaling of physical values to the photometric conversion.
class ToneScale final : public QUtils::PhysicalScale {
public:
    explicit ToneScale(const ToneOperator& op) : op_(op) {}
    // Every value is scaled at 550 nm.
    float scalePhysical(float value) const override { return op_.ScalePhysical(value, 550.0f); }

private:
    const ToneOperator& op_;
};

} // namespace

QuonSunObjLightDesc::~QuonSunObjLightDesc() {
    // Releases the model that Update built.
    model_.release();
}

int QuonSunObjLightDesc::Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc,
                                BOOL shadows, BOOL shadowGeomChanged) {
    // The base descriptor updates first, then this light's own state.
    ObjLightDesc::Update(t, rc, rgc, shadows, shadowGeomChanged);
    // Without a sun, the light is off and its parameters are the defaults.
    enabled_ = sun_ ? sun_->paramInt(sky::kSunEnabled, t) : 0;
    Interval valid = FOREVER;
    if (sun_)
        sun_->gatherSunParams(inode, t, params_, valid);
    else
        params_ = SunSkyParams();
    if (rgc && rgc->pToneOp) {
        ToneScale scale(*rgc->pToneOp);
        QUtils::applySunPhotometricScale(params_, &scale);
    } else {
        QUtils::applySunPhotometricScale(params_, nullptr);
    }
    model_.setupSunSkyModel(params_);
    // Always reports success.
    return 1;
}

BaseInterface* QuonSunObjLightDesc::GetInterface(Interface_ID id) {
    if (id == QUtils::QRENDER_LIGHT_INTERFACE_ID)
        return static_cast<QUtils::QRenderLight*>(this);
    return nullptr;
}

void* QuonSunObjLightDesc::getInterface(Interface_ID id) {
    return GetInterface(id);
}

void QuonSunObjLightDesc::getPair(int pair[2]) {
    pair[0] = 0;
    pair[1] = 1;
}

ExclList* QuonSunObjLightDesc::GetExclList() {
    return sun_ ? &sun_->GetExclusionList() : nullptr;
}

void QuonSunObjLightDesc::directLight(QUtils::Vector& color, QUtils::LightingContext& context,
                                      QUtils::BRDFSampler* brdf) {
    // When the light is off or there is no sampler, the colour is black and the model is not
    // called.
    if (!enabled_ || !brdf) {
        color = QUtils::Vector();
        return;
    }
    color = QUtils::sunDirectLight(model_, context, *brdf, context.shadowsOn, this);
}

void QuonSunObjLightDesc::emitPhoton(QUtils::LightingContext& photon, float powerScale) {
    QUtils::emitSunPhoton(model_, photon, powerScale);
}

void QuonSunObjLightDesc::setupContext(QUtils::LightingContext& child) {
    child.registerLight(static_cast<ObjLightDesc*>(this));
}

BOOL QuonSunObjLightDesc::Illuminate(ShadeContext& sc, Point3&, Color& color, Point3& dir,
                                     float& dotNL, float& diffuseCoef) {
    if (!enabled_)
        return FALSE;
    QUtils::QuonShadeContextData* data = QUtils::quonShadeContextData(sc);
    // Needs the renderer's lighting context; plain host contexts get no light.
    if (!data || !data->context)
        return FALSE;
    const SunSkyModel* m = model_.model();
    if (!m)
        return FALSE;
    QUtils::LightingContext& rc = *data->context;
    const QUtils::Vector d = m->sunDirection;
    dotNL = QUtils::dot(rc.normal(), d);
    diffuseCoef = 1.0f;
    const float cosR = m->sunCosRadius;
    // Lit while the normal dips no more than the disc's angular radius below the sun's tangent
    // plane: a threshold of -sin(radius). For example, cosR 0.99999 gives about -0.00447. max
    // guards against cosR rounding above 1.
    if (dotNL < -std::sqrt(std::max(0.0f, 1.0f - cosR * cosR)))
        return FALSE;
    // The world sun direction expressed in the shade context's space.
    dir = sc.VectorFrom(Point3(d.x, d.y, d.z), REF_WORLD);
    // A WhiteBRDF is passed in place of a surface's sampler.
    QUtils::WhiteBRDF white;
    // The host context's shadow switch decides whether shadow rays are traced.
    const QUtils::Vector c = QUtils::sunDirectLight(model_, rc, white, sc.shadow, this);
    color = Color(c.x, c.y, c.z);
    return TRUE;
}
