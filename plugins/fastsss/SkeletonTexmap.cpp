/*
 * Implements the material: the sub-map, reference, clone, save/load and UI faces over its single
 * parameter block, the render cache refreshed by Update, and the renderer face. A render runs
 * renderBegin first, which sizes the BSDF pool to the core's thread count and, for the Fast
 * algorithm, registers both light maps. newBSDF and deleteBSDF then take and give pooled BSDFs by
 * thread index, and renderEnd clears the pool and the channel list. Any reference change empties
 * the cache validity, so the next Update rereads every value. renderBegin decides on the light
 * maps from cache_.algorithm, so it follows the last Update.
 */
#include "plugins/fastsss/SkeletonTexmap.h"

#include <cmath>

#include "plugins/common/ChunkIO.h"
#include "plugins/common/MtlBaseChunk.h"
#include "plugins/fastsss/FastSSSBSDF.h"
#include "plugins/fastsss/SSSClassDesc.h"
#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SSSParamDlg.h"
#include "plugins/fastsss/SSSShading.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/ShadeContext.h"
#include "standins/host/Texmap.h"
#include "standins/quon/QuonCore.h"

using namespace fastsss;

namespace {

constexpr ULONG kMtlSelfInterfaceA = 0x02F96F73;
constexpr ULONG kMtlSelfInterfaceB = 0x66B073EA;

// The block ids of the sub-map slots, in slot order, and their names.
constexpr ParamID kSubMapIds[4] = {bump, shallow_texmap, deep_texmap, back_texmap};
// Index i of kSubMapIds and of kSubMapNames describes the same slot, so the two arrays must stay
// in step.
const char* const kSubMapNames[4] = {"Bump", "Shallow color", "Deep color", "Back color"};

QUtils::Vector toVector(const Color& c) {
    return {c.r, c.g, c.b};
}

} // namespace

SkeletonTexmap::SkeletonTexmap() {
    section_.init();
    // Both light maps point back at this material and start unregistered.
    for (SSSLightMap& m : lightMaps_) {
        m.owner = this;
        m.mapIndex = -1;
    }
}

SkeletonTexmap::~SkeletonTexmap() {
    // Repeats renderEnd's clean-up, then destroys the critical section initialised in the
    // constructor.
    pool_.clear();
    channels_.free();
    section_.destroy();
}

Class_ID SkeletonTexmap::ClassID() {
    return GetSkeletonTexmapDesc()->ClassID();
}

void* SkeletonTexmap::GetInterface(ULONG id) {
    if (id == I_SUBMAP)
        return static_cast<ISubMap*>(this);
    if (id == kMtlSelfInterfaceA || id == kMtlSelfInterfaceB)
        return static_cast<Mtl*>(this);
    if (id == QUtils::QRENDER_MTL_INTERFACE)
        return static_cast<QUtils::QRenderMtl*>(this);
    return Mtl::GetInterface(id);
}

Texmap* SkeletonTexmap::GetSubTexmap(int i) {
    // Out-of-range slots and a material without a block give none; the read is at time 0 whatever
    // the current time.
    if (i < 0 || i >= 4 || !pblock_)
        return nullptr;
    return pblock_->GetTexmap(kSubMapIds[i], 0);
}

void SkeletonTexmap::SetSubTexmap(int i, Texmap* m) {
    if (i < 0 || i >= 4 || !pblock_)
        return;
    pblock_->SetValue(kSubMapIds[i], 0, m);
}

TSTR SkeletonTexmap::GetSubTexmapSlotName(int i) {
    return i >= 0 && i < 4 ? TSTR(kSubMapNames[i]) : TSTR();
}

TSTR SkeletonTexmap::SubAnimName(int i) {
    return i == 0 ? TSTR("Params") : TSTR();
}

void SkeletonTexmap::referenceChanged(bool fromBlock) {
    // An empty validity makes the next Update refresh the whole cache; only block changes also
    // refresh the rollout for the parameter that changed.
    cacheValid_.SetEmpty();
    if (fromBlock)
        GetSkeletonTexmapDesc()->InvalidateUI(&sssBlockDesc(), pblock_->LastNotifyParamID());
}

ReferenceTarget* SkeletonTexmap::Clone(RemapDir& remap) {
    // A failed clone gives none. The copy's validity is emptied so that its first Update reads its
    // own block.
    auto* copy = cloneWithBlock<SkeletonTexmap>(GetSkeletonTexmapDesc(), remap);
    if (!copy)
        return nullptr;
    copy->SetName(GetName());
    copy->SetGBufID(GetGBufID());
    copy->cacheValid_.SetEmpty();
    return copy;
}

void SkeletonTexmap::Reset() {
    cacheValid_.SetEmpty();
    GetSkeletonTexmapDesc()->Reset(this);
}

Interval SkeletonTexmap::Validity(TimeValue t) {
    // Update runs with a throw-away interval; what is returned is the cache's own validity, which
    // Update narrowed by every read.
    Interval valid = FOREVER;
    Update(t, valid);
    return cacheValid_;
}

void SkeletonTexmap::Update(TimeValue t, Interval& valid) {
    // Inside the validity the cache is kept as it is, and only the caller's interval is narrowed.
    if (!cacheValid_.InInterval(t)) {
        // Starting from FOREVER, each blockValue read and each map Update narrows iv, so the
        // result is the intersection of all their validities.
        cacheValid_ = FOREVER;
        Interval& iv = cacheValid_;
        auto f = [&](ParamID id) { return blockValue<float>(id, t, iv); };
        auto i = [&](ParamID id) { return blockValue<int>(id, t, iv); };
        auto color = [&](ParamID id) { return toVector(blockValue<Color>(id, t, iv)); };
        // A switch is forced off by a multiplier of (nearly) 0; the multiplier becomes a
        // fraction; the map, when on, is updated for t.
        auto layerMap = [&](ParamID mapId, ParamID onId, ParamID multId, int& on, float& mult,
                            Texmap*& map) {
            on = i(onId);
            mult = f(multId);
            // For example, a multiplier of 0 turns the switch off and leaves the map none, while
            // 50 stays on and is cached as 0.5. The division happens even when the switch is off.
            if (std::fabs(mult) < 1e-6f)
                on = 0;
            mult /= 100.0f;
            map = nullptr;
            if (on && pblock_) {
                pblock_->GetValue(mapId, t, map, iv);
                if (map)
                    map->Update(t, iv);
            }
        };
        // Every read narrows the validity, so the order of the reads does not matter.
        SSSRenderCache& c = cache_;
        c.traceDepth = f(trace_depth);
        c.subdivs = i(subdivs);
        layerMap(bump, bump_on, bump_multiplier, c.bumpOn, c.bumpMultiplier, c.bumpMap);

        c.shallowRadius = f(shallow_radius);
        c.shallowColor = color(shallow_color);
        c.colorMultiplier = f(color_multiplier);
        layerMap(shallow_texmap, shallow_texmap_on, shallow_texmap_multiplier, c.shallowOn,
                 c.shallowMultiplier, c.shallowMap);
        c.roughness = f(diffuse_roughness);

        c.deepRadius = f(deep_radius);
        c.deepColor = color(deep_color);
        layerMap(deep_texmap, deep_texmap_on, deep_texmap_multiplier, c.deepOn, c.deepMultiplier,
                 c.deepMap);

        c.backRadius = f(back_radius);
        c.backColor = color(back_color);
        layerMap(back_texmap, back_texmap_on, back_texmap_multiplier, c.backOn, c.backMultiplier,
                 c.backMap);

        // For example, bias -1 gives 0.5, bias 1 gives 2, and bias 0 gives 1, which leaves radii
        // unremapped.
        c.biasExponent = biasExponent(f(bias));
        // renderBegin reads this value to decide whether to register the light maps.
        c.algorithm = i(algorithm);
        c.backscatterDepth = f(backscatter_depth);
    }
    // The interval is narrowed on both paths, so the caller's interval never outlasts the cache.
    valid &= cacheValid_;
}

Color SkeletonTexmap::GetDiffuse(int, BOOL) {
    if (!pblock_)
        return Color(0.0f, 0.0f, 0.0f);
    // For example, shallow (0.5, 0.5, 0.5) and deep (0.8, 0, 0) give (0.5 + 0.5*0.8, 0.5, 0.5) =
    // (0.9, 0.5, 0.5).
    const QUtils::Vector d = viewportDiffuse(toVector(pblock_->GetColor(shallow_color, 0)),
                                             toVector(pblock_->GetColor(deep_color, 0)));
    return Color(d.x, d.y, d.z);
}

IOResult SkeletonTexmap::Save(ISave* isave) {
    return saveMtlBaseChunk(isave, *this, kSSSMtlBaseChunk);
}

IOResult SkeletonTexmap::Load(ILoad* iload) {
    // Chunks other than the base chunk are answered with IO_OK, so they do not fail the load.
    return readChunks(iload, [&](USHORT id) {
        return id == kSSSMtlBaseChunk ? loadMtlBaseChunk(iload, *this) : IO_OK;
    });
}

ParamDlg* SkeletonTexmap::CreateParamDlg(HWND editorWnd, IMtlParams* imp) {
    return createSSSParamDlg(this, editorWnd, imp);
}

void SkeletonTexmap::Shade(ShadeContext& sc) {
    if (GetGBufID())
        sc.SetGBufferID(GetGBufID());
    QRenderMtl::shade(sc);
}

void SkeletonTexmap::renderBegin(TimeValue, QUtils::QuonCore* core) {
    // Without a core, the pool is reset for zero threads and no light map is registered.
    const int threads = core ? core->getSequenceData().numThreads : 0;
    pool_.reset(threads);
    for (SSSLightMap& m : lightMaps_) {
        m.threadCount = threads;
        // Indices go back to -1 every render, so switching away from Fast leaves no index from an
        // earlier render.
        m.mapIndex = -1;
    }
    if (core && cache_.algorithm == kAlgorithmFast) {
        for (SSSLightMap& m : lightMaps_)
            m.mapIndex = core->registerIrradianceMapOwner(&m);
        core->getSequenceData().lightMapPrepass = 1;
    }
}

void SkeletonTexmap::renderEnd(QUtils::QuonCore*) {
    pool_.clear();
    channels_.free();
}

QUtils::BSDFSampler* SkeletonTexmap::newBSDF(QUtils::LightingContext* context, int) {
    if (!pool_.hasLists())
        return nullptr;
    // A missing context passes thread index -1 to the pool.
    PooledSSSBSDF* bsdf = pool_.take(context ? context->threadIndex : -1);
    if (!bsdf)
        return nullptr;
    // Each pooled BSDF is set up for this material and context before it is handed out, since the
    // pool reuses objects.
    bsdf->init(this, context);
    return bsdf;
}

void SkeletonTexmap::deleteBSDF(QUtils::LightingContext* context, QUtils::BSDFSampler* bsdf) {
    if (!bsdf)
        return;
    // The cast relies on every BSDF given back here having come from newBSDF.
    pool_.give(context ? context->threadIndex : -1, static_cast<PooledSSSBSDF*>(bsdf));
}

void SkeletonTexmap::addRenderChannel(int channel) {
    // The list keeps growing across calls until renderEnd frees it.
    channels_.append(channel);
}
