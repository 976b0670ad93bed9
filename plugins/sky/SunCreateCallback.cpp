/*
 * The single creation callback instance. GetCreateMouseCallBack points it at the sun that asks for
 * it before returning it. The sun's destructor clears that pointer.
 */
#include "plugins/sky/SunCreateCallback.h"

#include "plugins/sky/QuonSun.h"
#include "standins/host/ViewportSnap.h"

QuonSunCreateMouseCallback& theQuonSunCreateMouseCallback() {
    static QuonSunCreateMouseCallback callback;
    return callback;
}

int QuonSunCreateMouseCallback::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m,
                                     Matrix3& mat) {
    if (!sun_ || msg == MOUSE_ABORT)
        return CREATE_ABORT;
    // Only the first point places the sun. A missing viewport skips the snap but still ends the
    // creation.
    if (msg == MOUSE_POINT && point == 0) {
        if (vpt)
            mat.SetTrans(SnapPoint(vpt, m));
        return CREATE_STOP;
    }
    return CREATE_CONTINUE;
}

CreateMouseCallBack* QuonSun::GetCreateMouseCallBack() {
    // Re-pointed at every request, so the callback always serves the most recent caller.
    theQuonSunCreateMouseCallback().setSun(this);
    return &theQuonSunCreateMouseCallback();
}
