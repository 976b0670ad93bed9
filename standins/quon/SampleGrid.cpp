/*
 * Inserts samples into an open-addressed table of cells and appends each one to its cell's last
 * block. The table doubles and rehashes before it would pass half full.
 */
#include "standins/quon/SampleGrid.h"

#include <cmath>
#include <limits>

namespace QUtils {

namespace {
// Must be a power of two, because hash and probing mask with size minus one; doubling keeps it
// one.
constexpr size_t kFirstSlots = 64;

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
    // A zero, negative, infinite or NaN width falls back to 1, so inverse_ stays finite.
    cell_ = cellSize > 0.0 && std::isfinite(cellSize) ? cellSize : 1.0;
    inverse_ = 1.0 / cell_;
}

void SampleGrid::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? kFirstSlots : 2 * old.size());
    const size_t mask = slots_.size() - 1;
    for (Slot& s : old) {
        if (!s.used)
            continue;
        // Slot positions depend on the table size, so each used slot is probed again in the new
        // table; moving it carries its blocks over without copying samples.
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
    // A block is opened when the cell has none or its last block's eight lanes are full; for
    // example, the ninth sample of a cell starts its second block.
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
