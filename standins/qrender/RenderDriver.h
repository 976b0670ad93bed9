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
// Materials: after the instances' renderBegin, every distinct material of the nodes gets its
// host Update and RenderBegin, then (with a renderer face, QRenderMtl) addRenderChannel for
// each rendered channel and the face's renderBegin. When a material's render begin set the
// sequence's light-map pre-pass request and owners are registered, the core creates each
// owner's map (createMap) and, in the first frame after geometry compilation, the pre-pass
// shades camera grids with ray type (rayKind) 3 and ray flags 1, diffuse depth 0; then each
// owner's buildMap, then the main pass. The pre-pass places its points by the rates the maps'
// parameters ask for: one pass for each rate from the lowest of their firstRate and secondRate
// to the highest (clamped to -10 ... 2), on a grid of the image's size times 2^rate an axis
// (rate 0: a point a pixel, -1: a point every two pixels each way), coarse to fine. A
// pre-pass size in the settings replaces them with one grid of that size. Every frame gets the
// materials' frameBegin and frameEnd around its rays. At render end the core deletes the maps
// (deleteMap) before the materials' renderEnd and host RenderEnd.
//
// Camera rays leave the camera's origin through the pixel centres of the grid (the camera
// looks along its -Z axis, Y up); with motion blur each ray gets its own shutter fraction.
// A hit is shaded as the renderer does, in a RenderContext (ray kind 0, ray flags 1, seeded by
// the pixel): normals and the shade record from the hit primitive, then the record's Shadeable
// face (a render instance's fullShade shades through its material's BSDF). The hit buffer
// holds only values that do not depend on the order of expansion, so renders with any thread
// count or memory limit can be compared bit for bit.
#include <functional>
#include <vector>

#include "standins/host/Interval.h"
#include "standins/qrender/RenderScene.h"
#include "standins/quon/QuonCore.h"

class INode;
class ThreadTeam;

namespace QUtils {

class QRenderLight;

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
    // Lights, environment colour and indirect bounces of the shading contexts.
    std::vector<QRenderLight*> lights;
    Vector environment;
    int bounceSamples = 0;
    // The pre-pass grid. 0 and 0: the rates the maps ask for (see RenderDriver).
    int prepassWidth = 0;
    int prepassHeight = 0;
    // Render channels the materials are told of (addRenderChannel) and shading writes.
    std::vector<int> channels;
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
    // The values shading wrote into a rendered channel in a frame (row by row; black where
    // nothing was written), and the integers given to the channel writers' one-integer
    // operation (0 where none was).
    const std::vector<Vector>& channel(size_t frame, int channelId) const;
    const std::vector<int>& channelIntegers(size_t frame) const { return integers_[frame]; }
    // Points shaded by the last render's pre-pass (0: none ran).
    int prepassPoints() const { return prepassPoints_; }
    size_t frameCount() const { return hits_.size(); }
    // The sum over frames of what compileGeometry answered.
    int compiled() const { return compiled_; }
    QuonCore& core() { return core_; }
    // Called after each frame's rays, while the frame's primitives are still registered.
    std::function<void(size_t frame)> afterRays;

    // The camera ray through the centre of pixel (x, y) of the grid.
    RayHitRecord cameraRay(int x, int y) const;

private:
    struct FrameChannels;
    struct Render;
    struct PrepassGrid {
        int width, height;
    };
    static constexpr int kLowestPrepassRate = -10;
    static constexpr int kHighestPrepassRate = 2;
    std::vector<PrepassGrid> prepassGrids() const;
    // The phases of render(), in their order.
    void resetRender(Render& r);
    void beginObjects(Render& r);
    void beginMaterials(Render& r);
    void renderFrame(Render& r, TimeValue t);
    void shootFrame(ThreadTeam& team);
    void endRender(Render& r);
    void shootRays(ThreadTeam& team, std::vector<HitSample>& out, FrameChannels* channels);
    void runPrepass(ThreadTeam& team);
    // The camera ray through the centre of pixel (x, y) of a grid of width x height.
    RayHitRecord gridRay(int x, int y, int width, int height) const;

    RenderSettings settings_;
    QuonCore core_;
    RenderScene scene_;
    std::vector<INode*> nodes_;
    std::vector<std::vector<HitSample>> hits_;
    // Per frame: one buffer per rendered channel (settings order), and the integers.
    std::vector<std::vector<std::vector<Vector>>> channels_;
    std::vector<std::vector<int>> integers_;
    int compiled_ = 0;
    int prepassPoints_ = 0;
};

} // namespace QUtils
