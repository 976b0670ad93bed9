#pragma once
// A hash grid over sample positions: cubic cells of one width, each holding the indices of the
// samples inside it. A query visits the cells that overlap a sphere, so its cost depends on the
// samples near the point, not on how many there are. Not locked: the owner locks.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/quon/QuonMath.h"

namespace QUtils {

class SampleGrid {
public:
    // Forgets every sample; the cells become `cellSize` wide (> 0).
    void reset(float cellSize);
    float cellSize() const { return cell_; }
    bool empty() const { return cells_.empty(); }

    void insert(uint32_t index, const Vector& position);
    // Calls visit(index) for every sample in a cell that overlaps the sphere (centre, radius);
    // the caller tests the distance.
    template <class Visit> void forEachNear(const Vector& centre, float radius, Visit visit) const;

private:
    // Cell coordinates are clamped to +-(2^20 - 1) (positions beyond share the border cells).
    int32_t cellOf(float x) const;
    static uint64_t key(int32_t x, int32_t y, int32_t z);

    float cell_ = 1.0f;
    float inverse_ = 1.0f;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

template <class Visit>
void SampleGrid::forEachNear(const Vector& c, float radius, Visit visit) const {
    if (cells_.empty())
        return;
    const int32_t x0 = cellOf(c.x - radius), x1 = cellOf(c.x + radius);
    const int32_t y0 = cellOf(c.y - radius), y1 = cellOf(c.y + radius);
    const int32_t z0 = cellOf(c.z - radius), z1 = cellOf(c.z + radius);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t z = z0; z <= z1; ++z) {
                auto it = cells_.find(key(x, y, z));
                if (it == cells_.end())
                    continue;
                for (uint32_t index : it->second)
                    visit(index);
            }
}

} // namespace QUtils
