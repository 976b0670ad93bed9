#pragma once
// A hash grid over samples: cubic cells of one width, each holding copies of the samples
// inside it, in an open-addressed table. A query visits the cells that overlap a sphere, so its
// cost depends on the samples near the point, not on how many there are; it first prefetches
// every cell it will read, so that their memory loads overlap. Not locked: the owner locks.
#include <cstdint>
#include <vector>

#include "platform/quon/QuonMath.h"

namespace QUtils {

struct GridSample {
    Vector position;
    Vector normal; // unit length (or zero)
    Vector color;
};

class SampleGrid {
public:
    // Forgets every sample; the cells become `cellSize` wide (> 0).
    void reset(float cellSize);
    float cellSize() const { return cell_; }
    size_t size() const { return count_; }

    void insert(const GridSample& sample);
    // Calls visit(sample) for every sample in a cell that overlaps the sphere (centre,
    // radius); the caller tests the distance. Samples stay in place until the next insert.
    // A sphere that spans more cells than the table has slots (a radius far beyond the cell
    // size) walks the table instead of the cells, so a query never costs more than the grid.
    template <class Visit> void forEachNear(const Vector& centre, float radius, Visit visit) const;

private:
    struct Slot {
        uint64_t key = kEmpty;
        std::vector<GridSample> samples;
    };
    static constexpr uint64_t kEmpty = ~0ull;
    // Cell coordinates are clamped to +-(2^20 - 1) (positions beyond share the border cells).
    int32_t cellOf(float x) const;
    static uint64_t key(int32_t x, int32_t y, int32_t z);
    // The cell coordinate of one axis (0: x, 1: y, 2: z) of a key.
    static int32_t axisOf(uint64_t key, int axis);
    size_t hash(uint64_t key) const;
    const Slot* find(uint64_t key) const;
    void grow();

    float cell_ = 1.0f;
    float inverse_ = 1.0f;
    size_t count_ = 0;
    size_t used_ = 0;
    std::vector<Slot> slots_;
};

template <class Visit>
void SampleGrid::forEachNear(const Vector& c, float radius, Visit visit) const {
    if (used_ == 0)
        return;
    const int32_t x0 = cellOf(c.x - radius), x1 = cellOf(c.x + radius);
    const int32_t y0 = cellOf(c.y - radius), y1 = cellOf(c.y + radius);
    const int32_t z0 = cellOf(c.z - radius), z1 = cellOf(c.z + radius);
    const uint64_t cells = uint64_t(x1 - x0 + 1) * uint64_t(y1 - y0 + 1) * uint64_t(z1 - z0 + 1);
    if (cells > slots_.size()) {
        for (const Slot& s : slots_) {
            if (s.key == kEmpty)
                continue;
            const int32_t x = axisOf(s.key, 0), y = axisOf(s.key, 1), z = axisOf(s.key, 2);
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1)
                for (const GridSample& g : s.samples)
                    visit(g);
        }
        return;
    }
    constexpr int kBatch = 27;
    uint64_t keys[kBatch];
    const Slot* found[kBatch];
    int n = 0;
    auto flush = [&] {
        for (int i = 0; i < n; ++i)
            __builtin_prefetch(&slots_[hash(keys[i])]);
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (const Slot* s = find(keys[i])) {
                __builtin_prefetch(s->samples.data());
                found[m++] = s;
            }
        for (int i = 0; i < m; ++i)
            for (const GridSample& g : found[i]->samples)
                visit(g);
        n = 0;
    };
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t z = z0; z <= z1; ++z) {
                keys[n++] = key(x, y, z);
                if (n == kBatch)
                    flush();
            }
    flush();
}

} // namespace QUtils
