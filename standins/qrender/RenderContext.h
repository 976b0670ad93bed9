#pragma once
// The renderer's shading context, used by the render driver for every ray it shades: a
// LightingContext whose operations trace through the core's ray server, light through the
// scene's lights and shade what rays reach through the hit's Shadeable face (and so through
// its material). It carries a host shade context of the renderer's class (QuonShadeContext.h)
// for texture maps.
//
// Random numbers come from a per-pixel seed and a counter, never from the thread, so a render
// repeats bit for bit with any thread count. Child contexts come from a small pool of the
// parent and go back to it with release(); a context and its children belong to one thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "standins/qrender/QuonHostShadeContext.h"
#include "standins/qrender/RenderScene.h"
#include "standins/quon/LightingContext.h"

namespace QUtils {

class RenderContext final : public LightingContext {
public:
    // A context of a render thread; seed picks its random sequence (the driver: the pixel).
    RenderContext(const RenderScene& scene, int thread, uint32_t seed);
    ~RenderContext() override;
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    // Shades the current hit through its Shadeable face into the result records (both the
    // LightingContext record and QuonContext::result); 0 when the hit has no face (black).
    int shadeCurrentHit();
    // Shades what the ray reaches: traces, sets up at the hit and shades it; a miss gives the
    // environment colour, transparency black, alpha white. 1 on a hit.
    int traceAndShade();

    // Off: indirectLight answers black (a forward trace with its switch off).
    void setIndirectEnabled(bool on) { indirectOn_ = on; }
    const RenderScene& scene() const { return scene_; }

    // LightingContext.
    const LightingSettings& settings() const override;
    LightingContext* makeChild(int kind, const Vector& weight, int childFlags,
                               const Vector& triple) override;
    void registerLight(void* lightDescriptor) override;
    void release() override;
    void adaptiveSample(Vector& out, AdaptiveColorSampler& sampler, LightingContext& child,
                        int count, int key) override;
    float random(int dimension) override;
    void traceShadow(float result[4], const Vector& origin, const Vector& direction,
                     double minDistance, double maxDistance, int currentObjectWord) override;
    float photonRandom() override;
    void launchPhoton(double a, double b, const Vector& origin, const Vector& direction, int c,
                      double time, double d, double maxDistance, int e,
                      const Vector& color) override;
    void indirectLight(Vector& out) override;
    int lightSamplingQuery() override;
    int traceRay() override;
    void setupAtHit() override;
    LightingContext* continueThrough(int extraFlags) override;
    Vector directLight(BRDFSampler& brdf) override;
    void traceForward(int indirect) override;
    ShadeContext* hostShadeContext() override { return &host_; }

    // Lights registered by lights' setup of child contexts (kept, not used further).
    const std::vector<void*>& registeredLights() const { return registeredLights_; }

private:
    // A child from this context's pool: a copy of this context's state (hit, ray, flags,
    // weights, writer) with its own random sequence.
    RenderContext* takeChild();
    void copyStateFrom(const RenderContext& parent);
    void setResult(const Vector& color, const Vector& transparency, const Vector& alpha,
                   const Vector& fourth);

    const RenderScene& scene_;
    QuonHostShadeContext host_;
    uint32_t seed_;
    uint32_t counter_ = 0;
    bool indirectOn_ = true;
    // Where the last traced ray hit (kept apart from the ray record, whose direction shading
    // may change before setupAtHit).
    Vector tracedHitPoint_;
    // Children of children: forward traces and bounces stop this deep.
    int nesting_ = 0;
    bool inUse_ = false;
    RenderContext* parent_ = nullptr;
    std::vector<std::unique_ptr<RenderContext>> pool_;
    std::vector<RenderContext*> free_;
    std::vector<void*> registeredLights_;
};

} // namespace QUtils
