#pragma once
// The physical camera's thin lens: a normalised screen point and a lens sample become a
// camera-space ray (the camera looks along -Z) that starts on the aperture and passes through
// the point of the focus surface belonging to the screen point. The focus surface is bent by
// the record's distortion and, while rendering, tilted by the vertical shift; on request the
// ray darkens a colour by cos^4 vignetting. Pure and thread-safe.
#include "common/Vector3.h"
#include "plugins/camera/CameraTimeSample.h"

namespace QUtils {

struct LensRay {
    Vector3 origin;    // on the lens plane z = 0
    Vector3 direction; // towards the focus-surface point, not normalised
};

// sx runs from +0.5 at the image's left edge to -0.5 at its right; sy = (row - H/2) / (W *
// pixel aspect), growing downward. u1, u2 in [0, 1) pick the aperture point. worldY and worldZ
// are the camera's world axes (for the automatic vertical shift); `rendering` is the camera's
// rendering flag, without which no vertical shift is applied. `valid`, when given, receives 1
// or 0; an invalid ray (no finite image distance, or a point the distortion cannot reach) still has
// an origin and a direction. `vignetting`, when given, is multiplied by the vignetting factor.
LensRay lensRay(const CameraTimeSample& record, double sx, double sy, double u1, double u2,
                const Vector3& worldY, const Vector3& worldZ, bool rendering, int* valid,
                CameraColor* vignetting);

// The horizontal field of view of a record: the angle between the rays through the middle of
// the image's left and right edges, seen with the axes of a level camera; at most 3.1101768.
float lensFieldOfView(const CameraTimeSample& record, bool rendering);

} // namespace QUtils
