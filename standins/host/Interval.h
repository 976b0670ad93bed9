#pragma once
// Host time and validity intervals.
//
// Time is counted in ticks, 4800 a second: 160 ticks a frame at the default 30 frames a second.
// An Interval is a closed range of ticks; FOREVER covers all time and NEVER (both ends at the
// most negative time) is the empty interval. Reading an animated value at a time narrows a
// caller's interval to the times for which the value read stays the same.
#include <cstdint>

typedef int TimeValue;

constexpr TimeValue TIME_NegInfinity = INT32_MIN; // 0x80000000
constexpr TimeValue TIME_PosInfinity = INT32_MAX; // 0x7FFFFFFF
constexpr int TIME_TICKSPERSEC = 4800;

// The scene's frame rate (frames a second, 30 by default) and the ticks of one frame. A rate
// that does not divide a second into whole ticks (or is not positive) is refused.
int GetFrameRate();
void SetFrameRate(int framesPerSecond);
int GetTicksPerFrame();

// Where t lies between the key times a < b, as a fraction of their span. Taken in doubles,
// where the difference of any two times is exact: keys read from a file may lie further
// apart than a TimeValue can count.
inline double KeyFraction(TimeValue t, TimeValue a, TimeValue b) {
    return (double(t) - double(a)) / (double(b) - double(a));
}

class Interval {
public:
    // The empty interval.
    Interval() : start_(TIME_NegInfinity), end_(TIME_NegInfinity) {}
    Interval(TimeValue s, TimeValue e) : start_(s), end_(e) {}

    TimeValue Start() const { return start_; }
    TimeValue End() const { return end_; }
    void Set(TimeValue s, TimeValue e) {
        start_ = s;
        end_ = e;
    }
    void SetStart(TimeValue s) { start_ = s; }
    void SetEnd(TimeValue e) { end_ = e; }

    void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
    void SetEmpty() { Set(TIME_NegInfinity, TIME_NegInfinity); }
    void SetInstant(TimeValue t) { Set(t, t); }

    bool Empty() const {
        return (start_ == TIME_NegInfinity && end_ == TIME_NegInfinity) || start_ > end_;
    }
    bool IsInfinite() const { return start_ == TIME_NegInfinity && end_ == TIME_PosInfinity; }
    // Whether t lies in the interval (never for the empty interval).
    bool InInterval(TimeValue t) const { return !Empty() && start_ <= t && t <= end_; }
    // Whether all of i lies in this interval; the empty i lies nowhere.
    bool InInterval(const Interval& i) const {
        return !Empty() && !i.Empty() && start_ <= i.start_ && i.end_ <= end_;
    }

    // Intersection; disjoint intervals give the empty interval.
    Interval operator&(const Interval& i) const {
        if (Empty() || i.Empty())
            return Interval();
        TimeValue s = start_ > i.start_ ? start_ : i.start_;
        TimeValue e = end_ < i.end_ ? end_ : i.end_;
        return s > e ? Interval() : Interval(s, e);
    }
    Interval& operator&=(const Interval& i) { return *this = *this & i; }

    bool operator==(const Interval& i) const {
        return (Empty() && i.Empty()) || (start_ == i.start_ && end_ == i.end_);
    }
    bool operator!=(const Interval& i) const { return !(*this == i); }

private:
    TimeValue start_, end_;
};

inline const Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
inline const Interval NEVER(TIME_NegInfinity, TIME_NegInfinity);
