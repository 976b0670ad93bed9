/*
 * TestMaterial answers the renderer's material query with its QRenderMtl face, and host Shade
 * calls go through that face. For each shading request, newBSDF builds a fresh LambertBRDF that
 * copies the material's colour and points at the material's channel list; deleteBSDF frees it.
 * renderBegin has to run before shading: it refills mapIndices from owners, and newBSDF then
 * records in mapsSeen, for each index, whether the core has that map. The log and mapsSeen are
 * guarded by one mutex, because newBSDF and note can be reached from several shading threads at
 * once.
 */
#pragma once
// A host material with a renderer face for driving the render driver: a Lambert BRDF whose
// shade is the colour times the indirect light (the renderer's light loop adds the direct
// light through its eval), writes the point's whole colour (its own direct light computed
// again, plus the indirect) into the rendered channels and marks the point through the
// one-integer operation.
// It can register irradiance-map owners at render begin and ask for the pre-pass. What the
// renderer calls is logged (consecutive repeats once).
#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/common/DefaultBRDF.h"
#include "standins/host/MtlBase.h"
#include "standins/host/ShadeContext.h"
#include "standins/qrender/QRenderMtl.h"
#include "standins/quon/QuonCore.h"
#include "standins/quon/RenderChannelWriter.h"

namespace qrendertest {

using QUtils::Vector;

class LambertBRDF final : public QUtils::DefaultBRDFSampler {
public:
    Vector colour{1.0f, 1.0f, 1.0f};
    const std::vector<int>* channels = nullptr;

    // Returns the light tinted by the colour and clears the light it was given. For example, light
    // (2,2,2) with colour (0.5,1,1) gives (1,2,2), and the argument is left at zero.
    Vector filterLight(Vector& light) override {
        Vector r(light.x * colour.x, light.y * colour.y, light.z * colour.z);
        light = Vector();
        return r;
    }
    Vector eval(QUtils::LightingContext& ctx, const Vector& dir, Vector& light, Vector& second,
                float, int flags) override {
        // The cosine is clamped at 0, so directions below the surface add nothing. A value is
        // produced only when flag bit 1 is set. Both light outputs are cleared in every case.
        float c = std::max(0.0f, dot(dir, ctx.normal()));
        Vector r;
        if (flags & 1)
            r = Vector(c * light.x * colour.x, c * light.y * colour.y, c * light.z * colour.z);
        light = second = Vector();
        return r;
    }
    // With flag 0 no indirect light is fetched, so resultColor stays black. Alpha is always full,
    // which the driver test checks on every hit.
    void shade(QUtils::LightingContext& ctx, int flag) override {
        Vector indirect;
        if (flag)
            ctx.indirectLight(indirect);
        ctx.resultColor =
            Vector(indirect.x * colour.x, indirect.y * colour.y, indirect.z * colour.z);
        ctx.resultTransparency = Vector();
        ctx.resultAlpha = Vector(1.0f, 1.0f, 1.0f);
        ctx.resultFourth = Vector();
        // Nothing is written unless both a writer and a channel list exist. The integer mark goes
        // out before the channels, and each channel gets the same colour.
        if (ctx.channelWriter && channels) {
            ctx.channelWriter->writeInteger(1);
            const Vector whole = ctx.directLight(*this) + ctx.resultColor;
            for (int id : *channels)
                ctx.channelWriter->writeChannel(id, whole);
        }
    }
    // Only kind 0 has a BRDF; every other kind gets null.
    QUtils::BRDFSampler* getBRDF(int kind) override { return kind == 0 ? this : nullptr; }
};

class TestMaterial final : public Mtl, public QUtils::QRenderMtl {
public:
    explicit TestMaterial(std::vector<std::string>& log) : log_(log) {}

    void* GetInterface(ULONG id) override {
        if (id == QUtils::QRENDER_MTL_INTERFACE)
            return static_cast<QUtils::QRenderMtl*>(this);
        return Mtl::GetInterface(id);
    }
    Class_ID ClassID() override { return Class_ID(0x7e570001, 0x7e570002); }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    void Update(TimeValue, Interval&) override { note("Update"); }
    int RenderBegin(TimeValue, ULONG) override {
        note("RenderBegin");
        return 1;
    }
    int RenderEnd(TimeValue) override {
        note("RenderEnd");
        return 1;
    }
    void Shade(ShadeContext& sc) override { QRenderMtl::shade(sc); }

    // mapIndices is cleared first so that a second render does not pile indices onto the first
    // one. The pre-pass is requested only when there is at least one owner.
    void renderBegin(TimeValue, QUtils::QuonCore* core) override {
        note("renderBegin");
        mapIndices.clear();
        for (QUtils::IrradianceMapOwner* o : owners)
            mapIndices.push_back(core->registerIrradianceMapOwner(o));
        if (!owners.empty())
            core->getSequenceData().lightMapPrepass = 1;
    }
    void renderEnd(QUtils::QuonCore*) override { note("renderEnd"); }
    void frameBegin(TimeValue, QUtils::QuonCore*) override { note("frameBegin"); }
    void frameEnd(QUtils::QuonCore*) override { note("frameEnd"); }
    QUtils::BSDFSampler* newBSDF(QUtils::LightingContext* ctx, int) override {
        // A null context is logged as kind -1 and skips the map check.
        note("shade kind " + std::to_string(ctx ? ctx->rayKind : -1));
        if (ctx && ctx->core) {
            std::lock_guard<std::mutex> hold(mutex_);
            for (int index : mapIndices)
                mapsSeen.push_back(ctx->core->getIrradianceMap(index) != nullptr);
        }
        auto* brdf = new LambertBRDF;
        brdf->colour = colour;
        // The BRDF points at the material's own vector rather than a copy, so the material has to
        // outlive every BRDF it hands out.
        brdf->channels = &channels;
        return brdf;
    }
    void deleteBSDF(QUtils::LightingContext*, QUtils::BSDFSampler* bsdf) override {
        // The cast matches the LambertBRDF that newBSDF allocated.
        delete static_cast<LambertBRDF*>(bsdf);
    }
    void addRenderChannel(int channel) override {
        note("addRenderChannel " + std::to_string(channel));
        channels.push_back(channel);
    }
    int query7(void*) override { return 0; }

    Vector colour{1.0f, 1.0f, 1.0f};
    std::vector<int> channels;
    std::vector<QUtils::IrradianceMapOwner*> owners;
    std::vector<int> mapIndices;
    std::vector<bool> mapsSeen;

    // Drops a message equal to the last one, so one message per hit collapses into a single log
    // line.
    void note(const std::string& s) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (log_.empty() || log_.back() != s)
            log_.push_back(s);
    }

private:
    std::vector<std::string>& log_;
    std::mutex mutex_;
};

} // namespace qrendertest
