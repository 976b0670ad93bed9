#pragma once
// Texture maps for tests: a constant map, a map that answers a channel's texture coordinates,
// and a probe that records what it was asked and what it saw of the shading context. All
// count their updates (with the times) and evaluations; evaluation may run on many threads.
#include <atomic>
#include <mutex>
#include <vector>

#include "standins/host/Texmap.h"

// Class ids of the test maps.
inline const Class_ID constantTexmapClassID(0x7e570001, 0);
inline const Class_ID uvTexmapClassID(0x7e570002, 0);
inline const Class_ID probeTexmapClassID(0x7e570003, 0);

class CountingTexmap : public Texmap {
public:
    void Update(TimeValue t, Interval& valid) override;
    int UpdateCount() const;
    std::vector<TimeValue> UpdateTimes() const;
    int EvalCount() const { return evals_; }
    // Tells the dependents that the map changed.
    void Changed() { NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE); }
    // The validity each update narrows the caller's interval to (default: forever).
    void SetValidity(const Interval& v) { validity_ = v; }
    Interval Validity(TimeValue) override { return validity_; }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }

protected:
    void counted() { ++evals_; }

private:
    mutable std::mutex mutex_;
    std::vector<TimeValue> updates_;
    std::atomic<int> evals_{0};
    Interval validity_ = FOREVER;
};

// The same colour everywhere; mono is the colour's mean unless set apart.
class ConstantTexmap : public CountingTexmap {
public:
    explicit ConstantTexmap(const AColor& c) : color_(c), mono_(Color(c).Intens()) {}
    ConstantTexmap(const AColor& c, float mono) : color_(c), mono_(mono) {}

    Class_ID ClassID() override { return constantTexmapClassID; }
    void GetClassName(TSTR& s) override { s = "ConstantTexmap"; }
    AColor EvalColor(ShadeContext&) override;
    float EvalMono(ShadeContext&) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

private:
    AColor color_;
    float mono_;
};

// Colour (u, v, w, 1) of the texture coordinates in one channel; mono u.
class UVTexmap : public CountingTexmap {
public:
    explicit UVTexmap(int channel) : channel_(channel) {}

    Class_ID ClassID() override { return uvTexmapClassID; }
    void GetClassName(TSTR& s) override { s = "UVTexmap"; }
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

private:
    int channel_;
};

// What a probe saw in one evaluation.
struct ProbeSample {
    Point3 uvw; // texture coordinates of the probed channel
    Point3 duvw;
    Point3 p, pObj, normal, view;
    TimeValue time;
    int face;
    BOOL doMaps;
    bool mono; // a mono evaluation (else colour)
};

class ProbeTexmap : public CountingTexmap {
public:
    ProbeTexmap(int channel, const AColor& answer) : channel_(channel), answer_(answer) {}

    Class_ID ClassID() override { return probeTexmapClassID; }
    void GetClassName(TSTR& s) override { s = "ProbeTexmap"; }
    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    std::vector<ProbeSample> Samples() const;
    void ClearSamples();

private:
    void record(ShadeContext& sc, bool mono);

    int channel_;
    AColor answer_;
    mutable std::mutex samplesMutex_;
    std::vector<ProbeSample> samples_;
};
