#pragma once
// A lighting context whose renderer operations are scripted and recorded, so tests see what a
// light, a BRDF or a material asks of the renderer and control what it gets back.
#include <deque>
#include <memory>
#include <vector>

#include "plugins/common/DefaultBRDF.h"
#include "standins/quon/LightingContext.h"
#include "standins/quon/ShadingInterfaces.h"

namespace qktest {

using QUtils::Vector;

class FakeLightingContext : public QUtils::LightingContext {
public:
    QUtils::LightingSettings settingsValue;
    const QUtils::LightingSettings& settings() const override { return settingsValue; }

    // Child contexts.
    struct ChildRequest {
        int kind;
        Vector weight;
        int flags;
        Vector triple;
    };
    std::vector<ChildRequest> childRequests;
    std::unique_ptr<FakeLightingContext> child;
    int releases = 0;
    std::vector<void*> registeredLights;
    LightingContext* makeChild(int kind, const Vector& weight, int flags,
                               const Vector& triple) override {
        childRequests.push_back({kind, weight, flags, triple});
        if (!child) {
            child = std::make_unique<FakeLightingContext>();
            // Left over from an earlier use.
            for (float& f : child->childResult)
                f = 7.0f;
        }
        return child.get();
    }
    void registerLight(void* light) override { registeredLights.push_back(light); }
    void release() override { ++releases; }

    // Adaptive sampling: `count` samples at u = (i + 0.5) / count, averaged, then scaleResult.
    int sampleCount = -1;
    int sampleKey = 0;
    void adaptiveSample(Vector& out, QUtils::AdaptiveColorSampler& sampler,
                        LightingContext& sampling, int count, int key) override {
        sampleCount = count;
        sampleKey = key;
        Vector sum;
        for (int i = 0; i < count; ++i)
            sum = sum + sampler.sample(*this, sampling, (float(i) + 0.5f) / float(count), 0);
        if (count > 0) {
            sampler.scaleResult(1.0f / float(count));
            sum = sum / float(count);
        }
        out = sum;
    }

    float randomValue = 0.25f;
    std::vector<int> randomDimensions;
    float random(int dimension) override {
        randomDimensions.push_back(dimension);
        return randomValue;
    }

    // Shadow rays: every call is recorded; the occlusion and the last result float are set
    // from these.
    struct ShadowRay {
        Vector origin, direction;
        double minDistance, maxDistance;
        int currentObject;
        float lastIn;
    };
    std::vector<ShadowRay> shadowRays;
    Vector occlusionToLeave;
    float resultToLeave = 1.0f;
    void traceShadow(float result[4], const Vector& origin, const Vector& direction,
                     double minDistance, double maxDistance, int currentObjectWord) override {
        shadowRays.push_back(
            {origin, direction, minDistance, maxDistance, currentObjectWord, result[3]});
        occlusion = occlusionToLeave;
        result[3] = resultToLeave;
    }

    std::deque<float> photonRandoms;
    float photonRandom() override {
        float v = photonRandoms.empty() ? 0.5f : photonRandoms.front();
        if (!photonRandoms.empty())
            photonRandoms.pop_front();
        return v;
    }
    struct Photon {
        double a, b;
        Vector origin, direction;
        int c;
        double time, d, maxDistance;
        int e;
        Vector color;
    };
    std::vector<Photon> photons;
    void launchPhoton(double a, double b, const Vector& origin, const Vector& direction, int c,
                      double time, double d, double maxDistance, int e,
                      const Vector& color) override {
        photons.push_back({a, b, origin, direction, c, time, d, maxDistance, e, color});
    }

    Vector indirect;
    void indirectLight(Vector& out) override { out = indirect; }
    int lightSampling = 0;
    int lightSamplingQuery() override { return lightSampling; }

    // Tracing: each call is recorded with the ray it was given; the answer comes from
    // traceHits (front first; no hit once it is empty), a hit at the given distance.
    std::vector<QUtils::RayHitRecord> tracedRays;
    std::deque<double> traceHits;
    int traceRay() override {
        tracedRays.push_back(ray);
        if (traceHits.empty())
            return 0;
        ray.bestDistance = traceHits.front();
        traceHits.pop_front();
        return 1;
    }
    // setupAtHit moves the point along the ray to its hit and takes these normals.
    int setups = 0;
    Vector hitNormal{0.0f, 0.0f, 1.0f};
    int exitAtHit = 0;
    void setupAtHit() override {
        ++setups;
        shade.point = ray.origin + static_cast<float>(ray.bestDistance) * ray.direction;
        shade.distance = ray.bestDistance;
        shade.shadingNormal = shade.geometricNormal = hitNormal;
        exitFlag = exitAtHit;
    }
    // The continuing child is the same child as makeChild's, set up as the renderer would.
    std::vector<int> continueFlags;
    LightingContext* continueThrough(int extraFlags) override {
        continueFlags.push_back(extraFlags);
        makeChild(rayKind, pathWeight, 0, contextColor);
        childRequests.pop_back();
        child->ray.setRay(ray.origin, ray.direction, shade.distance, 1e18, ray.time);
        skipCurrentPrimitive(child->ray, shade.distance);
        child->flags = flags | extraFlags;
        child->sssNesting = sssNesting + 1;
        return child.get();
    }
    // Direct light: the BRDF's eval for each scripted light (direction, colour) with flags 3
    // and light weight 1e18.
    struct Light {
        Vector direction, color;
    };
    std::vector<Light> lights;
    Vector directLight(QUtils::BRDFSampler& brdf) override {
        Vector sum;
        for (const Light& l : lights) {
            Vector c = l.color, second = l.color;
            sum = sum + brdf.eval(*this, l.direction, c, second, 1e18f, 3);
        }
        return sum;
    }
    std::vector<int> forwardTraces;
    Vector forwardColor;
    void traceForward(int indirect) override {
        forwardTraces.push_back(indirect);
        resultColor = forwardColor;
        resultTransparency = Vector();
        resultAlpha = Vector(1.0f, 1.0f, 1.0f);
        resultFourth = Vector();
    }
    ShadeContext* hostContext = nullptr;
    ShadeContext* hostShadeContext() override { return hostContext; }
};

// A BRDF that halves the light it filters and records what eval and the scale hook get.
class RecordingBRDF final : public QUtils::DefaultBRDFSampler {
public:
    struct EvalCall {
        Vector dir, light, second;
        float weight;
        int flags;
    };
    std::vector<EvalCall> evals;
    std::vector<float> scales;
    Vector filterLight(Vector& light) override {
        Vector r = light * 0.5f;
        light = Vector();
        return r;
    }
    Vector eval(QUtils::LightingContext&, const Vector& dir, Vector& light, Vector& second,
                float weight, int flags) override {
        evals.push_back({dir, light, second, weight, flags});
        Vector r = light;
        light = second = Vector();
        return r;
    }
    void hook4(float f) override { scales.push_back(f); }
    void shade(QUtils::LightingContext&, int) override {}
    QUtils::BRDFSampler* getBRDF(int) override { return this; }
};

} // namespace qktest
