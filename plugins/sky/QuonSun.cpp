/*
 * Implements the sun light object. Its parameter block serves the host's light interface, and
 * gatherSunParams packs block values, the node's transform and the distance to its target into
 * SunSkyParams. Both the sky texture and the render-time light descriptor made here use those
 * values. rendererExposureFlags adds the production renderer's exposure flags. Saving writes the
 * exclusion list and then a version; loading resets the version to 0 so the post-load callback can
 * bring older scenes forward.
 */
#include "plugins/sky/QuonSun.h"

#include <cmath>
#include <new>

#include "plugins/common/ChunkIO.h"
#include "plugins/sky/QuonSunLightDesc.h"
#include "plugins/sky/SkyClassDescs.h"
#include "plugins/sky/SunParamBlock.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/ProductionRenderer.h"
#include "standins/qrender/QuonRenderer.h"

using namespace sky;

void rendererExposureFlags(int& exposureMode, int& photometricScale) {
    // The defaults are written before any lookup, so every early return leaves 0 and 1.
    exposureMode = 0;
    photometricScale = 1;
    Animatable* renderer = GetProductionRenderer();
    if (!renderer)
        return;
    auto* exposure = dynamic_cast<QUtils::QuonExposureInterface*>(
        renderer->GetInterface(QUtils::QUON_EXPOSURE_INTERFACE_ID));
    if (!exposure)
        return;
    exposureMode = exposure->exposureModeFlag;
    photometricScale = exposure->photometricScaleFlag;
}

Class_ID QuonSun::ClassID() {
    return GetQuonSunDesc()->ClassID();
}

TSTR QuonSun::SubAnimName(int i) {
    return i == 0 ? TSTR("QuonSun Parameters") : TSTR();
}

void QuonSun::referenceChanged(bool fromBlock) {
    // Only an open rollout is refreshed; without one, no UI work is needed.
    if (fromBlock && map_)
        map_->Invalidate(pblock_->LastNotifyParamID());
}

ReferenceTarget* QuonSun::Clone(RemapDir& remap) {
    auto* copy = cloneWithBlock<QuonSun>(GetQuonSunDesc(), remap);
    if (!copy)
        return nullptr;
    copy->version_ = version_;
    return copy;
}

int QuonSun::paramInt(short id, TimeValue t) const {
    // The interval this read narrows is local and thrown away.
    Interval valid = FOREVER;
    return blockValue<int>(id, t, valid);
}

float QuonSun::paramFloat(short id, TimeValue t) const {
    Interval valid = FOREVER;
    return blockValue<float>(id, t, valid);
}

void QuonSun::SetUseLight(int on) {
    if (pblock_)
        pblock_->SetValue(kSunEnabled, 0, on);
}

BOOL QuonSun::GetUseLight() {
    // Read at time 0, as the scene sun search does.
    return paramInt(kSunEnabled, 0);
}

void QuonSun::SetMapBias(TimeValue t, float bias) {
    if (pblock_)
        pblock_->SetValue(kSunShadowBias, t, bias);
}

float QuonSun::GetMapBias(TimeValue t, Interval& valid) {
    float v = 0.0f;
    if (pblock_)
        pblock_->GetValue(kSunShadowBias, t, v, valid);
    return v;
}

RefResult QuonSun::EvalLightState(TimeValue t, Interval&, LightState* ls) {
    // A null state fails and leaves nothing changed.
    if (!ls)
        return REF_FAIL;
    const int on = paramInt(kSunEnabled, t);
    ls->type = DIRECT_LGT;
    ls->tm.IdentityMatrix();
    ls->on = on;
    // White when on and black when off; the intensity stays 1 either way.
    ls->color = on ? Color(1.0f, 1.0f, 1.0f) : Color(0.0f, 0.0f, 0.0f);
    ls->intens = 1.0f;
    // Hotspot and falloff both equal the photon emit radius.
    ls->hotsize = ls->fallsize = paramFloat(kSunPhotonEmitRadius, t);
    ls->useNearAtten = 0;
    ls->useAtten = 0;
    ls->attenEnd = 1e20f;
    ls->shape = CIRCLE_LIGHT;
    ls->overshoot = 1;
    ls->shadow = 1;
    ls->affectDiffuse = 1;
    ls->affectSpecular = 1;
    return REF_SUCCEED;
}

ObjLightDesc* QuonSun::CreateLightDesc(INode* node, BOOL) {
    // nothrow: a failed allocation hands the host null instead of throwing.
    return new (std::nothrow) QuonSunObjLightDesc(this, node);
}

void QuonSun::gatherSunParams(INode* node, TimeValue t, SunSkyParams& p, Interval& valid) {
    // Defaults first, so a missing node returns them unchanged.
    p = SunSkyParams();
    if (!node)
        return;
    const Matrix3 tm = node->GetObjectTM(t, &valid);
    // Row 2 of the object transform is the node's local Z axis in world space, normalised into the
    // sun direction.
    const Point3 z = tm.GetRow(2).Normalize();
    p.sunDirection = QUtils::Vector3(z.x, z.y, z.z);
    const Point3 pos = tm.GetTrans();
    p.position = QUtils::Vector3(pos.x, pos.y, pos.z);

    // Block reads narrow the local v, not the caller's valid; only the two transforms narrow that.
    Interval v = FOREVER;
    auto f = [&](short id) { return blockValue<float>(id, t, v); };
    auto i = [&](short id) { return blockValue<int>(id, t, v); };
    p.shadowSubdivs = i(kSunShadowSubdivs);
    p.shadowBias = f(kSunShadowBias);
    p.photonEmitRadius = f(kSunPhotonEmitRadius);
    p.turbidity = f(kSunTurbidity);
    p.ozone = f(kSunOzone);
    p.waterVapour = f(kSunWaterVapour);
    p.intensityMultiplier = f(kSunIntensityMultiplier);
    p.sizeMultiplier = f(kSunSizeMultiplier);
    p.invisible = i(kSunInvisible);

    int exposure = 0, photometric = 1;
    rendererExposureFlags(exposure, photometric);
    p.exposureModeFlag = exposure;
    p.photometricScaleFlag = photometric;

    // 0 without a target; otherwise the straight-line distance from the sun's position to the
    // target's.
    p.targetDistance = 0.0f;
    if (INode* target = GetNodeTarget(node)) {
        const Point3 tp = target->GetObjectTM(t, &valid).GetTrans();
        p.targetDistance = Length(tp - pos);
    }
}

IOResult QuonSun::Save(ISave* isave) {
    // The exclusions go first, in their own chunk; if they fail to save, the version is never
    // written.
    isave->BeginChunk(kSunExclusionChunk);
    const IOResult res = exclusions_.Save(isave);
    isave->EndChunk();
    if (res != IO_OK)
        return res;
    return saveInt32Chunk(isave, kSunVersionChunk, version_);
}

IOResult QuonSun::Load(ILoad* iload) {
    // Stays 0 until a version chunk is read, which marks older scenes for migration.
    version_ = 0;
    iload->RegisterPostLoadCallback(&postLoad_);
    return readChunks(iload, [&](USHORT id) {
        switch (id) {
        case kSunOldExclusionChunk:
            // Old scenes kept the list as a table of names; it loads into the same list, and a
            // damaged one leaves the list as it was.
            exclusions_.Load(iload);
            return IO_OK;
        case kSunExclusionChunk:
            return exclusions_.Load(iload);
        case kSunVersionChunk:
            return readInt32(iload, version_);
        default:
            return IO_OK;
        }
    });
}

void QuonSun::PostLoad::proc(ILoad*) {
    // Scenes saved without a version get the legacy marker set to 1 and lighting units set to 0,
    // both at time 0.
    if (sun_.version_ == 0 && sun_.pblock_) {
        sun_.pblock_->SetValue(kSunLegacyMarker, 0, 1);
        sun_.pblock_->SetValue(kSunLightingUnits, 0, 0);
    }
    // Advanced even when there is no block, so the step runs only once.
    if (sun_.version_ == 0)
        sun_.version_ = 1;
}
