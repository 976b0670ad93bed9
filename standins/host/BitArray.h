#pragma once
// A resizable set of bits (face and vertex selections). Indexes outside the array read as
// clear and are ignored when set.
#include <algorithm>
#include <vector>

class BitArray {
public:
    BitArray() = default;
    explicit BitArray(int n) { SetSize(n); }

    int GetSize() const { return int(bits_.size()); }
    // Resizes; with save the kept bits stay, else every bit is cleared.
    void SetSize(int n, bool save = false) {
        if (n < 0)
            n = 0;
        if (!save)
            bits_.assign(size_t(n), false);
        else
            bits_.resize(size_t(n), false);
    }
    void Set(int i) { Set(i, true); }
    void Set(int i, bool v) {
        if (i >= 0 && i < GetSize())
            bits_[size_t(i)] = v;
    }
    void Clear(int i) { Set(i, false); }
    void SetAll() { std::fill(bits_.begin(), bits_.end(), true); }
    void ClearAll() { std::fill(bits_.begin(), bits_.end(), false); }
    bool operator[](int i) const { return i >= 0 && i < GetSize() && bits_[size_t(i)]; }
    int NumberSet() const { return int(std::count(bits_.begin(), bits_.end(), true)); }
    bool operator==(const BitArray& b) const { return bits_ == b.bits_; }

private:
    std::vector<bool> bits_;
};
