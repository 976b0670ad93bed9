// Fuzz entry of the map-file reader, every version: the input is loaded as a map file (and
// built); a map that loads is looked up, merged into a second map, built again, saved, and
// what was saved must load again with the same samples.
#include "FuzzSupport.h"
#include "irradiance/IrradianceMap.h"

#include <cstring>
#include <vector>

namespace {

class Collect : public IrradianceSampleCallback {
public:
    int visit(IrradianceSample* sample) override {
        samples.push_back(*sample);
        return 1;
    }
    std::vector<IrradianceSample> samples;
};

std::vector<IrradianceSample> samplesOf(IrradianceMap& map) {
    Collect collect;
    map.enumerate(0, &collect);
    return collect.samples;
}

struct MapHolder {
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    ~MapHolder() { QUtils::deleteDefaultIrradianceMap(map); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = qkfuzz::file("input.qnmap");
    const std::string saved = qkfuzz::file("saved.qnmap");
    qkfuzz::writeFile(input, data, size);

    MapHolder loaded;
    if (loaded.map->load(input.c_str(), 1, 0.5f) != kIrradianceNoError)
        return 0;
    const IrradianceColor colour = loaded.map->lookup(nullptr, nullptr, 0.0f, nullptr, 0);
    (void)colour;

    MapHolder merged;
    merged.map->merge(loaded.map, nullptr);
    merged.map->build(kIrradianceBuildAll);
    const std::vector<IrradianceSample> before = samplesOf(*merged.map);
    qkfuzz::check(before.size() == samplesOf(*loaded.map).size());
    qkfuzz::check(merged.map->save(saved.c_str()) == kIrradianceNoError);

    MapHolder again;
    qkfuzz::check(again.map->load(saved.c_str(), 0, 0.0f) == kIrradianceNoError);
    const std::vector<IrradianceSample> after = samplesOf(*again.map);
    qkfuzz::check(after.size() == before.size());
    qkfuzz::check(after.empty() ||
                  std::memcmp(after.data(), before.data(), after.size() * sizeof(after[0])) == 0);
    return 0;
}
