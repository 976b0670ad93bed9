#pragma once
// The camera's records across the shutter interval: a count, a growth step of 100, a capacity
// and the storage, which is kept across frames and renders.
#include <algorithm>
#include <memory>

#include "plugins/camera/CameraTimeSample.h"

namespace QUtils {

class CameraRecordArray {
public:
    static constexpr int kGrowthStep = 100;

    // Sets the count to n (at least 0). When n exceeds the capacity, the capacity becomes the
    // next multiple of the growth step above n and the existing records are kept; records not
    // yet written are zero.
    void resize(int n) {
        n = std::max(n, 0);
        if (n > capacity_) {
            const int capacity = n + kGrowthStep - n % kGrowthStep;
            std::unique_ptr<CameraTimeSample[]> items(new CameraTimeSample[capacity]);
            std::copy(items_.get(), items_.get() + count_, items.get());
            items_ = std::move(items);
            capacity_ = capacity;
        }
        count_ = n;
    }

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    CameraTimeSample* data() { return items_.get(); }
    const CameraTimeSample* data() const { return items_.get(); }
    CameraTimeSample& operator[](int i) { return items_[i]; }
    const CameraTimeSample& operator[](int i) const { return items_[i]; }

private:
    int count_ = 0;
    int capacity_ = 0;
    std::unique_ptr<CameraTimeSample[]> items_;
};

} // namespace QUtils
