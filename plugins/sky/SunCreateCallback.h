#pragma once
// The sun's creation callback, for hosts that create the sun through its object rather than
// through the sun's creation mode: the first click places the sun at the snapped point and ends
// the creation; moves and further points continue it; a cancel, or a callback without a sun,
// aborts it. One static object of the library, handed the sun that asks for it.
#include "standins/host/CommandMode.h"

class QuonSun;

class QuonSunCreateMouseCallback : public CreateMouseCallBack {
public:
    int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;
    void setSun(QuonSun* sun) { sun_ = sun; }
    QuonSun* sun() const { return sun_; }

private:
    QuonSun* sun_ = nullptr;
};

QuonSunCreateMouseCallback& theQuonSunCreateMouseCallback();
