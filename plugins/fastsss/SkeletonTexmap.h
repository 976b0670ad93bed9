#pragma once
// The fast sub-surface-scattering material "QuonFastSSS". Its parameters live in one block
// (plugins/fastsss/SSSParamBlock.h) shown in one generated rollout; the host gets a plain
// diffuse colour for viewports; the renderer gets the material face: render begin and end, a
// pooled BSDF per shade point (plugins/fastsss/FastSSSBSDF.h) and the render channels to
// write. Before each render, Update refreshes the render cache that BSDFs and light maps read
// without locks; it must not change while the render runs.
#include "common/CriticalSection.h"
#include "common/GrowableArray.h"
#include "plugins/common/SingleBlockOwner.h"
#include "plugins/fastsss/BSDFPool.h"
#include "plugins/fastsss/SSSLightMap.h"
#include "plugins/fastsss/SSSRenderCache.h"
#include "standins/host/Color.h"
#include "standins/host/ISubMap.h"
#include "standins/host/MtlBase.h"
#include "standins/host/SaveLoad.h"
#include "standins/qrender/QRenderMtl.h"

class IParamBlock2;
class IMtlParams;
class ParamDlg;

class FastSSSBSDF;
namespace QUtils {
template <class T> class CachedBRDF;
}
// The object a material's BSDF lists pool.
using PooledSSSBSDF = QUtils::CachedBRDF<FastSSSBSDF>;

inline constexpr USHORT kSSSMtlBaseChunk = 0x4000;
// Growth step of the render-channel list.
inline constexpr int kRenderChannelStep = 100;

class SkeletonTexmap : public SingleBlockOwner<Mtl>, public ISubMap, public QUtils::QRenderMtl {
public:
    SkeletonTexmap();
    ~SkeletonTexmap() override;

    void GetClassName(TSTR& s) override { s = "QuonFastSSS"; }
    Class_ID ClassID() override;
    // 0x1150: the sub-map face; two ids of the renderer: the material itself; 0x13072005
    // (QRENDER_MTL_INTERFACE): the renderer's material face.
    void* GetInterface(ULONG id) override;
    using Mtl::GetInterface;

    // Sub-maps: 0 bump, 1 shallow, 2 deep, 3 back (read and written at time 0).
    int NumSubTexmaps() override { return 4; }
    Texmap* GetSubTexmap(int i) override;
    void SetSubTexmap(int i, Texmap* m) override;
    TSTR GetSubTexmapSlotName(int i);
    ReferenceTarget* GetRefTarget() override { return this; }

    TSTR SubAnimName(int i) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    // Refreshes the render cache unless t lies in its validity; narrows valid to it.
    void Update(TimeValue t, Interval& valid) override;
    void Reset() override;
    Interval Validity(TimeValue t) override;

    // Sets the shade context's G-buffer id when the material has one, then shades through the
    // renderer's material entry.
    void Shade(ShadeContext& sc) override;
    // s + (1 - s) d of the shallow and deep colours at time 0.
    Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) override;
    // Ambient and specular are black; the setters keep nothing (the base's).

    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // The material editor's dialog (plugins/fastsss/SSSParamDlg.h); none when its rollout
    // cannot be made.
    ParamDlg* CreateParamDlg(HWND editorWnd, IMtlParams* imp) override;

    // The renderer's face.
    // One BSDF list per render thread of the core's sequence; with the Fast algorithm both
    // light maps are registered (first, then second) and the light-map pre-pass is asked for,
    // else both indices become -1.
    void renderBegin(TimeValue t, QUtils::QuonCore* core) override;
    // Frees the BSDF lists and the render-channel list.
    void renderEnd(QUtils::QuonCore* core) override;
    void frameBegin(TimeValue, QUtils::QuonCore*) override {}
    void frameEnd(QUtils::QuonCore*) override {}
    // A pooled BSDF set up for the context; none outside a render (no lists) or when none can
    // be allocated.
    QUtils::BSDFSampler* newBSDF(QUtils::LightingContext* context, int flags) override;
    // Back on the list of the context's thread; deleted when that thread has no list (or the
    // render has ended). None is ignored.
    void deleteBSDF(QUtils::LightingContext* context, QUtils::BSDFSampler* bsdf) override;
    // Appends a render channel the BSDFs write their colour to (the list grows by 100).
    void addRenderChannel(int channel) override;
    int query7(void*) override { return 0; }

    const fastsss::SSSRenderCache& cache() const { return cache_; }
    const Interval& cacheValidity() const { return cacheValid_; }
    const GrowableArray& renderChannels() const { return channels_; }
    fastsss::BSDFPool<PooledSSSBSDF>& bsdfPool() { return pool_; }
    SSSLightMap& surfaceLightMap() { return lightMaps_[0]; }
    SSSLightMap& backLightMap() { return lightMaps_[1]; }

private:
    void referenceChanged(bool fromBlock) override;

    fastsss::BSDFPool<PooledSSSBSDF> pool_;
    GrowableArray channels_{kRenderChannelStep};
    Interval cacheValid_;
    fastsss::SSSRenderCache cache_;
    CriticalSection section_;
    SSSLightMap lightMaps_[2];
};
