#pragma once
// A lighting context whose renderer operations are scripted and recorded, so tests see what a
// light asks of the renderer and control what it gets back.
#include <deque>
#include <memory>
#include <vector>

#include "platform/quon/LightingContext.h"
#include "platform/quon/ShadingInterfaces.h"
#include "plugins/common/DefaultBRDF.h"

namespace sky_test {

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

} // namespace sky_test
