#pragma once
// A small renderer: it replays the renderer's call order on the renderer objects of a set of
// nodes and shoots a grid of camera rays on several threads into a hit buffer.
//
// One render: the core's render log is cleared; for every distinct object,
// GetInterface(QRENDER_OBJECT_INTERFACE), init and renderBegin; for every node,
// newRenderInstance and the instance's renderBegin. Then, for
// every frame: the frame data, each object's frameBegin, each instance's frameBegin, each
// instance's compileGeometry, the ray grid, the ray server forgets the frame's primitives,
// each instance's frameEnd, each object's frameEnd. Last: each instance's renderEnd, each
// object's renderEnd, deleteRenderInstance for each instance, ReleaseInterface.
//
// Camera rays leave the camera's origin through the pixel centres of the grid (the camera
// looks along its -Z axis, Y up); with motion blur each ray gets its own shutter fraction.
// A hit is shaded as the renderer does: normals and the shade record from the hit primitive,
// then the record's Shadeable face. The hit buffer holds only values that do not depend on
// the order of expansion, so renders with any thread count or memory limit can be compared
// bit for bit.
#include <functional>
#include <vector>

#include "platform/host/Interval.h"
#include "platform/quon/QuonCore.h"

class INode;

namespace QUtils {

struct RenderSettings {
    int threads = 1;
    int width = 32;
    int height = 32;
    std::vector<TimeValue> frames{0};
    int motionBlur = 0;
    int geometrySamples = 2;
    // Shutter length in frames and its place relative to the frame time (0: it starts there).
    float motionBlurDuration = 0.5f;
    float motionBlurIntervalEnd = 0.0f;
    int64_t memoryLimit = 0;
    Transform cameraToWorld;
    float fieldOfView = 0.7853982f;
};

struct HitSample {
    int hit = 0;
    double distance = 0.0;
    float u = 0.0f;
    float v = 0.0f;
    int typeCode = 0;
    Vector point;
    Vector geometricNormal;
    Vector shadingNormal;
    int faceIndex = 0;
    Vector barycentric;
    float w = 0.0f;
    Vector color;
    float alpha = 0.0f;

    // Every field equal bit for bit.
    bool sameBits(const HitSample& other) const;
};

class RenderDriver {
public:
    explicit RenderDriver(const RenderSettings& settings);
    ~RenderDriver();
    RenderDriver(const RenderDriver&) = delete;
    RenderDriver& operator=(const RenderDriver&) = delete;

    // A node to render; nodes whose objects give no renderer object are skipped at render time.
    void addNode(INode* node);
    // Runs one render. The answer is the number of instances rendered.
    int render();

    // The hit buffer of a frame (row by row), after render().
    const std::vector<HitSample>& hits(size_t frame) const { return hits_[frame]; }
    size_t frameCount() const { return hits_.size(); }
    // The sum over frames of what compileGeometry answered.
    int compiled() const { return compiled_; }
    QuonCore& core() { return core_; }
    // Called after each frame's rays, while the frame's primitives are still registered.
    std::function<void(size_t frame)> afterRays;

    // The camera ray through the centre of pixel (x, y) of the grid.
    RayHitRecord cameraRay(int x, int y) const;

private:
    void shootRays(std::vector<HitSample>& out);

    RenderSettings settings_;
    QuonCore core_;
    std::vector<INode*> nodes_;
    std::vector<std::vector<HitSample>> hits_;
    int compiled_ = 0;
};

} // namespace QUtils
