#pragma once
// The physical camera at render time: at render begin it writes its depth-of-field, motion-blur
// and sampling switches into the renderer's settings; at every frame begin it evaluates its
// parameters across the shutter interval into per-time records, publishes its field of view
// and motion-blur interval and caches its clipping; during rendering it answers camera rays,
// projections and its colour multiplier from those records alone, from any thread.
#include "plugins/camera/CameraRecordArray.h"
#include "plugins/camera/CameraSource.h"
#include "plugins/camera/RenderCameraFace.h"

namespace QUtils {

struct QuonFrameData;

class RenderCamera : public QuonCamera {
public:
    // The source is the camera object that carries this face; it outlives it.
    explicit RenderCamera(CameraSource& source) : source_(source) {}

    int sampleRayWithDerivatives(double x, double y, double shutter, float u1, float u2,
                                 CameraRay& ray, double* nearDistance, double* farDistance,
                                 CameraRayDerivatives& derivatives,
                                 CameraColor* vignetting) override;
    int query1() override { return 1; }
    int query2(void*, void*, void*) override { return 0; }
    void projectToPixel(float pixel[2], const Vector3& point) override;
    void renderBegin(QuonCore* core) override;
    void renderEnd(QuonCore* core) override;
    void frameBegin(QuonCore* core) override;
    void frameEnd(QuonCore*) override {}
    CameraColor& exposureMultiplier(CameraColor& out) override;

    // Render state, for the camera object.
    int renderingFlag() const { return renderingFlag_; }
    QuonCore* core() const { return core_; }
    int cameraTypeCache() const { return cameraTypeCache_; }
    int clipOn() const { return clipOn_; }
    float clipNear() const { return clipNear_; }
    float clipFar() const { return clipFar_; }
    // The record at the current frame's own time.
    const CameraTimeSample& currentSample() const { return current_; }
    const CameraRecordArray& shutterRecords() const { return records_; }

    // The record at a shutter fraction in [0, 1].
    CameraTimeSample sampleAt(double shutter) const;

private:
    // The world ray at image point (x, y); false when the lens cannot form it.
    bool cameraRayAt(const QuonFrameData& frame, double x, double y, double u1, double u2,
                     double shutter, CameraRay& ray, double* nearDistance, double* farDistance,
                     CameraColor* vignetting) const;

    CameraSource& source_;
    int renderingFlag_ = 0;
    QuonCore* core_ = nullptr;
    int cameraTypeCache_ = 0;
    int clipOn_ = 0;
    float clipNear_ = 0.0f;
    float clipFar_ = 0.0f;
    CameraTimeSample current_;
    CameraRecordArray records_;
};

} // namespace QUtils
