#pragma once
// Helpers for the irradiance-map tests: maps made and destroyed through the factory pair, and
// samples built from a few values.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "irradiance/IrradianceMap.h"

namespace irrtest {

struct MapDeleter {
    void operator()(IrradianceMap* map) const { QUtils::deleteDefaultIrradianceMap(map); }
};
using MapPtr = std::unique_ptr<IrradianceMap, MapDeleter>;

inline MapPtr newMap() {
    return MapPtr(QUtils::newDefaultIrradianceMap());
}

inline IrradianceSample sampleAt(float x, float y, float z, float nx = 0, float ny = 0,
                                 float nz = 1) {
    IrradianceSample s;
    std::memset(&s, 0, sizeof s);
    s.position[0] = x;
    s.position[1] = y;
    s.position[2] = z;
    s.normal[0] = nx;
    s.normal[1] = ny;
    s.normal[2] = nz;
    s.radius = -1.0f;
    return s;
}

// A sample whose every field derives from i, so order and content can be checked.
inline IrradianceSample numberedSample(int i) {
    IrradianceSample s = sampleAt(static_cast<float>(i), static_cast<float>(i % 7),
                                  static_cast<float>(i % 13) * 0.5f);
    s.radius = 0.25f * static_cast<float>(i % 5);
    s.group = i % 3;
    s.level = i % 4;
    s.time = static_cast<float>(i) * 0.125f;
    s.aux = static_cast<float>(i) + 0.5f;
    s.color = RGBEColor{static_cast<int8_t>(i % 100), 2, 3, 130};
    return s;
}

class Collector : public IrradianceSampleCallback {
public:
    int visit(IrradianceSample* sample) override {
        samples.push_back(*sample);
        return 1;
    }
    std::vector<IrradianceSample> samples;
};

inline std::vector<IrradianceSample> allSamples(IrradianceMap& map) {
    Collector c;
    map.enumerate(0, &c);
    return c.samples;
}

inline bool sameBytes(const IrradianceSample& a, const IrradianceSample& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string bytesOf(const IrradianceSample& s) {
    return std::string(reinterpret_cast<const char*>(&s), sizeof s);
}

} // namespace irrtest
