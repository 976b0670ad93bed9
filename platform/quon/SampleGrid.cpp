/*
 * Keeps point samples in a hash grid: each position is floored to integer cell coordinates, and
 * each occupied cell owns one slot of an open-addressed, linearly probed table whose size is a
 * power of two. A slot stores its samples in blocks that hold one array per component, and it
 * fills the last block lane by lane. reset empties the table and sets the cell width, and insert
 * grows the table before it would pass half full.
 */
#include "platform/quon/SampleGrid.h"

#include <cmath>
#include <limits>

namespace QUtils {

namespace {
constexpr double kCellLimit = 1152921504606846976.0; // 2^60
constexpr size_t kFirstSlots = 64;

// Lanes not yet filled keep NaN positions and zero normals and colours, so any ordered comparison
// against such a position is false.
SampleBlock emptyBlock() {
    SampleBlock b;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int l = 0; l < SampleBlock::kLanes; ++l) {
        b.px[l] = b.py[l] = b.pz[l] = nan;
        b.nx[l] = b.ny[l] = b.nz[l] = 0.0f;
        b.r[l] = b.g[l] = b.b[l] = 0.0f;
    }
    return b;
}
} // namespace

void SampleGrid::reset(double cellSize) {
    slots_.clear();
    count_ = used_ = 0;
    // A zero, negative, NaN or infinite width falls back to 1.0.
    cell_ = cellSize > 0.0 && std::isfinite(cellSize) ? cellSize : 1.0;
    inverse_ = 1.0 / cell_;
}

int64_t SampleGrid::cellOf(double x) const {
    // Floor, not truncation: with a cell of 2, x = -0.1 gives floor(-0.05) = -1. Results at or
    // beyond ±2^60 clamp to ±2^60 before the cast to int64_t, and NaN goes to -2^60.
    double c = std::floor(x * inverse_);
    if (!(c > -kCellLimit))
        return -static_cast<int64_t>(kCellLimit);
    if (!(c < kCellLimit))
        return static_cast<int64_t>(kCellLimit);
    return static_cast<int64_t>(c);
}

size_t SampleGrid::hash(const Cell& c) const {
    uint64_t h = static_cast<uint64_t>(c.x) * 0x9e3779b97f4a7c15ull;
    h ^= static_cast<uint64_t>(c.y) * 0xc2b2ae3d27d4eb4full + (h >> 31);
    h ^= static_cast<uint64_t>(c.z) * 0x165667b19e3779f9ull + (h >> 29);
    h ^= h >> 32;
    // The mask needs a non-empty, power-of-two table, which grow provides.
    return static_cast<size_t>(h) & (slots_.size() - 1);
}

const SampleGrid::Slot* SampleGrid::find(const Cell& c) const {
    if (slots_.empty())
        return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(c);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.used)
            return nullptr;
        if (same(s.cell, c))
            return &s;
    }
}

void SampleGrid::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? kFirstSlots : 2 * old.size());
    const size_t mask = slots_.size() - 1;
    for (Slot& s : old) {
        if (!s.used)
            continue;
        size_t i = hash(s.cell);
        while (slots_[i].used)
            i = (i + 1) & mask;
        slots_[i] = std::move(s);
    }
}

void SampleGrid::insert(const GridSample& sample) {
    const Vector& p = sample.position;
    const Cell c{cellOf(p.x), cellOf(p.y), cellOf(p.z)};
    // At most half full, so probes stay short and always end.
    if (2 * (used_ + 1) > slots_.size())
        grow();
    // With 64 slots, the 33rd distinct cell gives 2*33 > 64 and the table grows to 128. The test
    // counts the cell as new even when it already exists.
    const size_t mask = slots_.size() - 1;
    size_t i = hash(c);
    while (slots_[i].used && !same(slots_[i].cell, c))
        i = (i + 1) & mask;
    if (!slots_[i].used) {
        slots_[i].used = true;
        slots_[i].cell = c;
        ++used_;
    }
    Slot& slot = slots_[i];
    if (slot.blocks.empty() || slot.lastLanes == SampleBlock::kLanes) {
        slot.blocks.push_back(emptyBlock());
        slot.lastLanes = 0;
    }
    SampleBlock& b = slot.blocks.back();
    const int l = slot.lastLanes++;
    b.px[l] = p.x;
    b.py[l] = p.y;
    b.pz[l] = p.z;
    b.nx[l] = sample.normal.x;
    b.ny[l] = sample.normal.y;
    b.nz[l] = sample.normal.z;
    b.r[l] = sample.color.x;
    b.g[l] = sample.color.y;
    b.b[l] = sample.color.z;
    ++count_;
}

} // namespace QUtils
