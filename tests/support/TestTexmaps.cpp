/*
 * Implements the test maps: each update is logged with its time under a mutex and narrows the
 * caller's validity, and each evaluation bumps an atomic counter. The constant map answers stored
 * values, the coordinate map the context's texture coordinates, and the probe a fixed colour while
 * logging a snapshot of the context.
 */
#include "tests/support/TestTexmaps.h"

#include "standins/host/ShadeContext.h"

void CountingTexmap::Update(TimeValue t, Interval& valid) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        updates_.push_back(t);
    }
    // While validity_ is FOREVER the caller's interval is left unchanged; the lock is not needed
    // for this.
    valid &= validity_;
}

int CountingTexmap::UpdateCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(updates_.size());
}

std::vector<TimeValue> CountingTexmap::UpdateTimes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so callers can read it while other threads keep updating.
    return updates_;
}

AColor ConstantTexmap::EvalColor(ShadeContext&) {
    counted();
    return color_;
}

float ConstantTexmap::EvalMono(ShadeContext&) {
    counted();
    return mono_;
}

ReferenceTarget* ConstantTexmap::Clone(RemapDir& remap) {
    // The clone keeps the separately set mono value but starts with no updates or evaluations
    // counted.
    auto* c = new ConstantTexmap(color_, mono_);
    BaseClone(this, c, remap);
    return c;
}

AColor UVTexmap::EvalColor(ShadeContext& sc) {
    counted();
    Point3 uvw = sc.UVW(channel_);
    // Alpha is always 1.
    return AColor(uvw.x, uvw.y, uvw.z, 1.0f);
}

float UVTexmap::EvalMono(ShadeContext& sc) {
    counted();
    return sc.UVW(channel_).x;
}

ReferenceTarget* UVTexmap::Clone(RemapDir& remap) {
    auto* c = new UVTexmap(channel_);
    BaseClone(this, c, remap);
    return c;
}

void ProbeTexmap::record(ShadeContext& sc, bool mono) {
    counted();
    // The sample is gathered outside the lock; only the append is guarded.
    ProbeSample s{sc.UVW(channel_), sc.DUVW(channel_), sc.P(),          sc.PObj(), sc.Normal(),
                  sc.V(),           sc.CurTime(),      sc.FaceNumber(), sc.doMaps, mono};
    std::lock_guard<std::mutex> lock(samplesMutex_);
    samples_.push_back(s);
}

AColor ProbeTexmap::EvalColor(ShadeContext& sc) {
    record(sc, false);
    return answer_;
}

float ProbeTexmap::EvalMono(ShadeContext& sc) {
    record(sc, true);
    // The mono answer is the intensity of the answer's colour, ignoring alpha.
    return Color(answer_).Intens();
}

ReferenceTarget* ProbeTexmap::Clone(RemapDir& remap) {
    // The clone keeps channel and answer but starts with no samples.
    auto* c = new ProbeTexmap(channel_, answer_);
    BaseClone(this, c, remap);
    return c;
}

std::vector<ProbeSample> ProbeTexmap::Samples() const {
    std::lock_guard<std::mutex> lock(samplesMutex_);
    return samples_;
}

void ProbeTexmap::ClearSamples() {
    std::lock_guard<std::mutex> lock(samplesMutex_);
    samples_.clear();
}
