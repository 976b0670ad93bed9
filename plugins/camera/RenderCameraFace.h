#pragma once
// The renderer's camera interface, the face that the physical camera object hands the renderer
// for interface identifier kQuonCameraInterfaceId. Nine operations in a fixed slot order: camera
// rays with derivatives, two constant queries, projection of world points to pixels, the four
// render hooks, and the colour multiplier. The per-sample operations are called from many
// render threads at once.
#include "common/Vector3.h"
#include "plugins/camera/CameraTimeSample.h"

namespace QUtils {

class QuonCore;

inline constexpr unsigned long kQuonCameraInterfaceId = 0x2072003;

struct CameraRay {
    Vector3 origin;
    Vector3 direction; // unit length in camera space, then turned into the world as it is
};

// Central differences of a camera ray over one pixel.
struct CameraRayDerivatives {
    Vector3 originByX, originByY;
    Vector3 directionByX, directionByY;
};

class QuonCamera {
public:
    virtual ~QuonCamera() = default;

    // The world ray through image point (x, y) (pixels; y grows downward) at a shutter fraction
    // in [0, 1], through the lens point picked by (u1, u2) in [0, 1). nearDistance and
    // farDistance (when given) receive the clipping distances along the ray, 0 and 1e18 when
    // the camera does not clip; vignetting (when given) is darkened by the lens. Answers 1 for a
    // usable ray, 0 when the lens cannot form one (the outputs are then not to be used).
    virtual int sampleRayWithDerivatives(double x, double y, double shutter, float u1, float u2,
                                         CameraRay& ray, double* nearDistance, double* farDistance,
                                         CameraRayDerivatives& derivatives,
                                         CameraColor* vignetting) = 0;
    // Constant answers to two queries of the renderer: 1 and 0.
    virtual int query1() = 0;
    virtual int query2(void* a, void* b, void* c) = 0;
    // The pixel position of a world point; (-1, -1) for a point the camera cannot see.
    virtual void projectToPixel(float pixel[2], const Vector3& point) = 0;
    virtual void renderBegin(QuonCore* core) = 0;
    virtual void renderEnd(QuonCore* core) = 0;
    virtual void frameBegin(QuonCore* core) = 0;
    virtual void frameEnd(QuonCore* core) = 0;
    // The camera's colour multiplier (exposure times white balance) at the shutter's opening.
    virtual CameraColor& exposureMultiplier(CameraColor& out) = 0;
};

} // namespace QUtils
