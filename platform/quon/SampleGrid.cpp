#include "platform/quon/SampleGrid.h"

#include <cmath>

namespace QUtils {

namespace {
constexpr int32_t kCellLimit = (1 << 20) - 1;
}

void SampleGrid::reset(float cellSize) {
    cells_.clear();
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

void SampleGrid::insert(uint32_t index, const Vector& p) {
    cells_[key(cellOf(p.x), cellOf(p.y), cellOf(p.z))].push_back(index);
}

} // namespace QUtils
