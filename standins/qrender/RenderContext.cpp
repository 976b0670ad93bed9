/*
 * Implements the renderer's LightingContext. Rays go to the core's ray server under the context's
 * thread index, and each hit becomes a shade record filled by the hit primitive, then shaded
 * through its Shadeable face. Secondary rays run in child contexts taken from a pool owned by the
 * parent. A child copies the parent's state, gets its own seed drawn from the parent's sequence,
 * and goes back to the pool by release(). Forward traces and diffuse bounces recurse through
 * traceAndShade up to kMaxNesting, and a miss yields the scene's environment colour.
 */
#include "standins/qrender/RenderContext.h"

#include <algorithm>
#include <cmath>

#include "standins/qrender/QRenderLight.h"
#include "standins/qrender/Shadeable.h"
#include "standins/quon/GenericPrimitive.h"
#include "standins/quon/QuonCore.h"
#include "standins/quon/ShadingInterfaces.h"

namespace QUtils {

namespace {

// Forward traces and bounces nest at most this deep (a ray that keeps meeting surfaces that
// trace on ends here with black).
constexpr int kMaxNesting = 32;
constexpr float kTwoPi = 6.2831855f;

// Integer hash of two words. random() and takeChild() pass seed, counter and dimension through it,
// so each draw depends only on those values and not on thread or timing.
uint32_t mix(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

Vector times(const Vector& a, const Vector& b) {
    return Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}

// A default settings record for contexts without a core; being static, the returned reference
// stays valid.
const LightingSettings& noSettings() {
    static const LightingSettings none;
    return none;
}

} // namespace

RenderContext::RenderContext(const RenderScene& scene, int thread, uint32_t seed)
    : scene_(scene), host_(*this), seed_(seed) {
    core = scene.core;
    threadIndex = thread;
}

RenderContext::~RenderContext() = default;

const LightingSettings& RenderContext::settings() const {
    return core ? core->getSequenceData().lighting : noSettings();
}

int RenderContext::lightSamplingQuery() {
    return core ? core->getSequenceData().lightSampling : 0;
}

float RenderContext::random(int dimension) {
    // Each call advances counter_, so a seed repeats its sequence only when the calls come in the
    // same order. The top 24 bits scale into [0, 1): h = 0xFFFFFFFF gives 16777215 / 16777216,
    // about 0.99999994, and never 1.
    uint32_t h = mix(mix(seed_, counter_++), static_cast<uint32_t>(dimension));
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

float RenderContext::photonRandom() {
    return random(0);
}

void RenderContext::launchPhoton(double, double, const Vector&, const Vector&, int, double, double,
                                 double, int, const Vector&) {
    // The stand-in renders no photon map.
}

void RenderContext::registerLight(void* lightDescriptor) {
    registeredLights_.push_back(lightDescriptor);
}

void RenderContext::copyStateFrom(const RenderContext& parent) {
    // Assigning the LightingContext base would overwrite childResult, so it is saved and restored
    // around the assignment. nesting_ grows by one per generation, which is the depth kMaxNesting
    // bounds.
    float kept[6];
    std::copy(std::begin(childResult), std::end(childResult), kept);
    static_cast<LightingContext&>(*this) = parent;
    std::copy(std::begin(kept), std::end(kept), childResult);
    indirectOn_ = parent.indirectOn_;
    tracedHitPoint_ = parent.tracedHitPoint_;
    nesting_ = parent.nesting_ + 1;
}

RenderContext* RenderContext::takeChild() {
    RenderContext* child = nullptr;
    // A released child is reused first, and the pool grows only when none is free. A new child's
    // parent_ is set once here, so its release() returns it to this context.
    if (!free_.empty()) {
        child = free_.back();
        free_.pop_back();
    } else {
        pool_.push_back(std::make_unique<RenderContext>(scene_, threadIndex, 0));
        child = pool_.back().get();
        child->parent_ = this;
    }
    child->copyStateFrom(*this);
    // Mixing in a step of the parent's counter gives each child taken from the same parent a
    // different sequence, and the reset counter starts that sequence afresh.
    child->seed_ = mix(seed_, counter_++ ^ 0x5bd1e995u);
    child->counter_ = 0;
    child->inUse_ = true;
    return child;
}

void RenderContext::release() {
    // A root context has no parent_, and a child already released is not pushed again, so free_
    // holds each child at most once.
    if (parent_ && inUse_) {
        inUse_ = false;
        parent_->free_.push_back(this);
    }
}

LightingContext* RenderContext::makeChild(int kind, const Vector& weight, int childFlags,
                                          const Vector& triple) {
    RenderContext* c = takeChild();
    c->rayKind = kind;
    // Weights multiply per component: a parent pathWeight of (0.5, 1, 1) and a weight of (0.5,
    // 0.5, 0.5) give (0.25, 0.5, 0.5).
    c->pathWeight = times(pathWeight, weight);
    c->flags = flags | childFlags;
    c->contextColor = triple;
    return c;
}

void RenderContext::adaptiveSample(Vector& out, AdaptiveColorSampler& sampler,
                                   LightingContext& child, int count, int) {
    // A count of 0 or less leaves out black and the sampler untouched.
    out = Vector();
    if (count <= 0)
        return;
    Vector sum;
    for (int i = 0; i < count; ++i) {
        // Samples are stratified, one per stratum. With count 4, stratum 3 and a draw of 0.5, u =
        // 3.5 / 4 = 0.875. The clamp keeps u below 1.
        float u = (static_cast<float>(i) + random(0)) / static_cast<float>(count);
        sum = sum + sampler.sample(*this, child, std::min(u, 0.99999994f), 0);
    }
    float scale = 1.0f / static_cast<float>(count);
    // Both the sampler and the returned sum are scaled by 1/count, so the result is the mean of
    // the samples.
    sampler.scaleResult(scale);
    out = sum * scale;
}

void RenderContext::traceShadow(float result[4], const Vector& origin, const Vector& direction,
                                double minDistance, double maxDistance, int) {
    // Occlusion is reset to black first, so a miss, or a context without a core, reports no
    // occlusion.
    occlusion = Vector();
    if (!core)
        return;
    RayHitRecord r;
    r.setRay(origin, direction, minDistance, maxDistance, ray.time);
    skipCurrentPrimitive(r, 0.0);
    if (core->getRayServer().traceRay(r, threadIndex))
        occlusion = Vector(result[3], result[3], result[3]);
}

int RenderContext::traceRay() {
    if (!core)
        return 0;
    int hit = core->getRayServer().traceRay(ray, threadIndex);
    // The hit point is saved apart from the ray record, and setupAtHit later reads it from
    // tracedHitPoint_.
    if (hit)
        tracedHitPoint_ = ray.hitPoint();
    return hit;
}

void RenderContext::setupAtHit() {
    GenericPrimitive* prim = ray.hitPrimitive;
    // Without a hit primitive, the previous shade record stays as it was.
    if (!prim)
        return;
    HitShadeRecord rec;
    rec.primitive = prim;
    rec.hitId = ray.hitId;
    rec.distance = ray.bestDistance;
    rec.point = tracedHitPoint_;
    rec.geometricNormal = prim->getGeometricNormal(ray);
    rec.shadingNormal = prim->getShadingNormal(ray);
    prim->fillShadeRecord(ray, rec);
    shade = rec;
    // exitFlag is 1 when the ray direction runs along the geometric normal, that is, when the ray
    // reaches the surface from the side opposite the normal.
    exitFlag = dot(ray.direction, rec.geometricNormal) > 0.0f ? 1 : 0;
}

LightingContext* RenderContext::continueThrough(int extraFlags) {
    RenderContext* c = takeChild();
    // The child continues the same ray from the current hit distance. The caller owns the returned
    // child and must release() it.
    double start = shade.distance;
    c->ray.setRay(ray.origin, ray.direction, start, 1e18, ray.time);
    skipCurrentPrimitive(c->ray, start);
    c->flags = flags | extraFlags;
    // sssNesting counts continuations separately from nesting_, which copyStateFrom has already
    // raised.
    c->sssNesting = sssNesting + 1;
    return c;
}

Vector RenderContext::directLight(BRDFSampler& brdf) {
    Vector sum;
    // Null light slots are skipped. Each remaining light adds its own contribution, computed
    // against this context and the given BRDF.
    for (QRenderLight* light : scene_.lights) {
        if (!light)
            continue;
        Vector c;
        light->directLight(c, *this, &brdf);
        sum = sum + c;
    }
    return sum;
}

void RenderContext::setResult(const Vector& color, const Vector& transparency, const Vector& alpha,
                              const Vector& fourth) {
    resultColor = color;
    resultTransparency = transparency;
    resultAlpha = alpha;
    resultFourth = fourth;
    result.color = color;
    result.transparency = transparency;
    // The scalar alpha is the mean of the three components, so (1, 1, 1) gives 1.
    result.alpha = (alpha.x + alpha.y + alpha.z) / 3.0f;
}

int RenderContext::shadeCurrentHit() {
    // The result is cleared first, so a hit without a Shadeable face, or one past kMaxNesting,
    // reads as black with zero alpha.
    setResult(Vector(), Vector(), Vector(), Vector());
    if (!shade.shadeable || nesting_ > kMaxNesting)
        return 0;
    return shade.shadeable->shadeHit(*this);
}

int RenderContext::traceAndShade() {
    // Depth is checked before tracing, so a context past the limit never reaches the ray server
    // and falls through to the environment result like a miss.
    if (nesting_ <= kMaxNesting && traceRay()) {
        setupAtHit();
        shadeCurrentHit();
        return 1;
    }
    setResult(scene_.environment, Vector(), Vector(1.0f, 1.0f, 1.0f), Vector());
    return 0;
}

void RenderContext::traceForward(int indirect) {
    RenderContext* c = takeChild();
    double start = shade.distance;
    c->ray.setRay(ray.origin, ray.direction, start, 1e18, ray.time);
    skipCurrentPrimitive(c->ray, start);
    // Only this child's switch changes; any children it takes inherit the switch through
    // copyStateFrom.
    c->indirectOn_ = indirect != 0;
    c->traceAndShade();
    // The child's four result vectors become this context's result, and then the child goes back
    // to the pool.
    setResult(c->resultColor, c->resultTransparency, c->resultAlpha, c->resultFourth);
    c->release();
}

void RenderContext::indirectLight(Vector& out) {
    out = Vector();
    if (!indirectOn_)
        return;
    // With no bounce samples, the environment colour is answered as the indirect light.
    if (scene_.bounceSamples <= 0) {
        out = scene_.environment;
        return;
    }
    // One bounce: what the bounce rays hit gathers no indirect light of its own.
    if (diffuseDepth > 0 || nesting_ > kMaxNesting)
        return;
    const Vector n = normalize(shade.shadingNormal);
    // The helper axis is chosen away from n so that the cross product cannot degenerate; t, b and
    // n then form an orthonormal frame.
    Vector helper = std::fabs(n.x) < 0.9f ? Vector(1, 0, 0) : Vector(0, 1, 0);
    Vector t = normalize(cross(n, helper));
    Vector b = cross(n, t);
    Vector sum;
    const int count = scene_.bounceSamples;
    for (int i = 0; i < count; ++i) {
        float u1 = random(2), u2 = random(3);
        // A disc radius of sqrt(u1), lifted to a height of sqrt(1 - u1), gives cosine-weighted
        // directions over the hemisphere around n. For example, u1 = 0.25 gives r = 0.5 and a
        // height of about 0.866.
        float r = std::sqrt(u1);
        float phi = kTwoPi * u2;
        Vector dir = t * (r * std::cos(phi)) + b * (r * std::sin(phi)) +
                     n * std::sqrt(std::max(0.0f, 1.0f - u1));
        RenderContext* c = takeChild();
        c->ray.setRay(shade.point, dir, 0.0, 1e18, ray.time);
        skipCurrentPrimitive(c->ray, 0.0);
        // Bounce children have diffuseDepth 1, so their own indirectLight returns black, which
        // keeps this to a single bounce.
        c->diffuseDepth = diffuseDepth + 1;
        c->traceAndShade();
        sum = sum + c->resultColor;
        c->release();
    }
    // A plain average: the directions are already cosine-weighted, so no per-sample cosine factor
    // is applied.
    out = sum / static_cast<float>(count);
}

} // namespace QUtils
