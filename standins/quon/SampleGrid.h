#pragma once
// A hash grid over samples: cubic cells of one width, each holding copies of the samples
// inside it (so that a query reads them where it finds the cell), in an open-addressed table. A
// query visits the cells that overlap a sphere, so its cost depends on the points near the centre
// and on how many cells the sphere spans, not on how many points there are; it first prefetches
// every cell it will read, so that their memory loads overlap. Cells may be as small as a float's
// least step: cell coordinates are 64-bit. Not locked: the owner locks.
#include <cmath>
#include <cstdint>
#include <vector>

#include "standins/quon/QuonMath.h"

namespace QUtils {

struct GridSample {
    Vector position;
    Vector normal; // unit length (or zero)
    Vector color;
};

// Samples of one cell side by side, a plane per coordinate, so that a query can weigh a whole
// block at once. A block's lanes past the cell's last sample hold a NaN position (no distance
// test passes it), a zero normal and a black colour.
struct SampleBlock {
    static constexpr int kLanes = 8;
    float px[kLanes], py[kLanes], pz[kLanes];
    float nx[kLanes], ny[kLanes], nz[kLanes];
    float r[kLanes], g[kLanes], b[kLanes];

    GridSample at(int lane) const {
        return {Vector(px[lane], py[lane], pz[lane]), Vector(nx[lane], ny[lane], nz[lane]),
                Vector(r[lane], g[lane], b[lane])};
    }
};

class SampleGrid {
public:
    // Forgets every sample; the cells become `cellSize` wide (> 0, else 1).
    void reset(double cellSize);
    double cellSize() const { return cell_; }
    size_t size() const { return count_; }

    void insert(const GridSample& sample);
    // Calls visit(blocks, count, samples) for every cell that overlaps the sphere (centre,
    // radius): its `count` blocks, of which the first `samples` lanes hold samples; the caller
    // tests the distance.
    // Cells are visited in an order that depends only on the query and the cells, and a cell's
    // samples lie in the order they were inserted. Blocks stay in place until the next insert.
    // Cells visited: at most 2 an axis when the radius is below half the cell width. A sphere
    // that spans more cells than the table has slots (a radius far beyond the cell size) walks
    // the table instead of the cells, so a query never costs more than the grid.
    template <class Visit>
    void forEachBlockNear(const Vector& centre, float radius, Visit visit) const;
    // The same, one sample at a time.
    template <class Visit> void forEachNear(const Vector& centre, float radius, Visit visit) const {
        forEachBlockNear(centre, radius, [&visit](const SampleBlock* b, size_t, size_t samples) {
            for (size_t i = 0; i < samples; ++i)
                visit(b[i / SampleBlock::kLanes].at(int(i % SampleBlock::kLanes)));
        });
    }

private:
    struct Cell {
        int64_t x = 0, y = 0, z = 0;
    };
    struct Slot {
        bool used = false;
        Cell cell;
        // Lanes of the last block in use (the others are full).
        int lastLanes = 0;
        std::vector<SampleBlock> blocks;
    };
    // Cell coordinates are clamped to +-2^60 (NaN and positions beyond share the border cells).
    int64_t cellOf(double x) const {
        constexpr double kCellLimit = 1152921504606846976.0; // 2^60
        const double c = std::floor(x * inverse_);
        if (!(c > -kCellLimit))
            return -static_cast<int64_t>(kCellLimit);
        if (!(c < kCellLimit))
            return static_cast<int64_t>(kCellLimit);
        return static_cast<int64_t>(c);
    }
    static bool same(const Cell& a, const Cell& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
    size_t hash(const Cell& c) const {
        uint64_t h = static_cast<uint64_t>(c.x) * 0x9e3779b97f4a7c15ull;
        h ^= static_cast<uint64_t>(c.y) * 0xc2b2ae3d27d4eb4full + (h >> 31);
        h ^= static_cast<uint64_t>(c.z) * 0x165667b19e3779f9ull + (h >> 29);
        h ^= h >> 32;
        return static_cast<size_t>(h) & (slots_.size() - 1);
    }
    // The slot of cell c, probing from its hash h; null when the cell holds nothing.
    const Slot* find(const Cell& c, size_t h) const {
        const size_t mask = slots_.size() - 1;
        for (size_t i = h;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (!s.used)
                return nullptr;
            if (same(s.cell, c))
                return &s;
        }
    }
    void grow();
    template <class Visit> static void visitSlot(const Slot& s, Visit& visit) {
        const size_t n = s.blocks.size();
        if (n > 0)
            visit(s.blocks.data(), n, (n - 1) * SampleBlock::kLanes + size_t(s.lastLanes));
    }

    double cell_ = 1.0;
    double inverse_ = 1.0;
    size_t count_ = 0;
    size_t used_ = 0;
    std::vector<Slot> slots_;
};

template <class Visit>
void SampleGrid::forEachBlockNear(const Vector& c, float radius, Visit visit) const {
    if (used_ == 0)
        return;
    const double r = radius;
    const int64_t x0 = cellOf(c.x - r), x1 = cellOf(c.x + r);
    const int64_t y0 = cellOf(c.y - r), y1 = cellOf(c.y + r);
    const int64_t z0 = cellOf(c.z - r), z1 = cellOf(c.z + r);
    // In doubles: the spans of three axes can overflow any integer product.
    const double cellCount =
        (double(x1 - x0) + 1.0) * (double(y1 - y0) + 1.0) * (double(z1 - z0) + 1.0);
    if (cellCount > double(slots_.size())) {
        for (const Slot& s : slots_) {
            if (!s.used)
                continue;
            const Cell& k = s.cell;
            if (k.x >= x0 && k.x <= x1 && k.y >= y0 && k.y <= y1 && k.z >= z0 && k.z <= z1)
                visitSlot(s, visit);
        }
        return;
    }
    constexpr int kBatch = 27;
    Cell cells[kBatch];
    const Slot* found[kBatch];
    int n = 0;
    size_t hashes[kBatch];
    auto flush = [&] {
        for (int i = 0; i < n; ++i) {
            hashes[i] = hash(cells[i]);
            __builtin_prefetch(&slots_[hashes[i]]);
        }
        int m = 0;
        for (int i = 0; i < n; ++i)
            if (const Slot* s = find(cells[i], hashes[i])) {
                __builtin_prefetch(s->blocks.data());
                found[m++] = s;
            }
        for (int i = 0; i < m; ++i)
            visitSlot(*found[i], visit);
        n = 0;
    };
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t z = z0; z <= z1; ++z) {
                cells[n++] = Cell{x, y, z};
                if (n == kBatch)
                    flush();
            }
    flush();
}

} // namespace QUtils
