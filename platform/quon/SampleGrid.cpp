#include "platform/quon/SampleGrid.h"

#include <cmath>

namespace QUtils {

namespace {
constexpr int32_t kCellLimit = (1 << 20) - 1;
constexpr size_t kFirstSlots = 64;
} // namespace

void SampleGrid::reset(float cellSize) {
    slots_.clear();
    count_ = used_ = 0;
    cell_ = cellSize > 0.0f ? cellSize : 1.0f;
    inverse_ = 1.0f / cell_;
}

int32_t SampleGrid::cellOf(float x) const {
    float c = std::floor(x * inverse_);
    // NaN and far positions land in the border cells.
    if (!(c > -static_cast<float>(kCellLimit)))
        return -kCellLimit;
    if (!(c < static_cast<float>(kCellLimit)))
        return kCellLimit;
    return static_cast<int32_t>(c);
}

uint64_t SampleGrid::key(int32_t x, int32_t y, int32_t z) {
    // 21 bits an axis after moving the range -(2^20 - 1)..2^20 - 1 to 0..2^21 - 2.
    auto bits = [](int32_t v) { return static_cast<uint64_t>(v + kCellLimit) & 0x1fffffull; };
    return bits(x) | bits(y) << 21 | bits(z) << 42;
}

int32_t SampleGrid::axisOf(uint64_t key, int axis) {
    return static_cast<int32_t>((key >> (21 * axis)) & 0x1fffffull) - kCellLimit;
}

size_t SampleGrid::hash(uint64_t key) const {
    uint64_t h = key * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
    return static_cast<size_t>(h) & (slots_.size() - 1);
}

const SampleGrid::Slot* SampleGrid::find(uint64_t k) const {
    if (slots_.empty())
        return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash(k);; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.key == k)
            return &s;
        if (s.key == kEmpty)
            return nullptr;
    }
}

void SampleGrid::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? kFirstSlots : 2 * old.size());
    const size_t mask = slots_.size() - 1;
    for (Slot& s : old) {
        if (s.key == kEmpty)
            continue;
        size_t i = hash(s.key);
        while (slots_[i].key != kEmpty)
            i = (i + 1) & mask;
        slots_[i] = std::move(s);
    }
}

void SampleGrid::insert(const GridSample& sample) {
    const Vector& p = sample.position;
    const uint64_t k = key(cellOf(p.x), cellOf(p.y), cellOf(p.z));
    // At most half full, so probes stay short and always end.
    if (2 * (used_ + 1) > slots_.size())
        grow();
    const size_t mask = slots_.size() - 1;
    size_t i = hash(k);
    while (slots_[i].key != k && slots_[i].key != kEmpty)
        i = (i + 1) & mask;
    if (slots_[i].key == kEmpty) {
        slots_[i].key = k;
        ++used_;
    }
    slots_[i].samples.push_back(sample);
    ++count_;
}

} // namespace QUtils
