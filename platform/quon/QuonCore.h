#pragma once
// The renderer core as the render hooks see it: the render settings of the sequence, the data
// of the current frame, the ray server and the render log. One core exists per render; the
// render driver owns it and hands it to every hook.
#include "platform/quon/QuonMath.h"
#include "platform/quon/RayServer.h"
#include "platform/quon/RenderLog.h"

namespace QUtils {

// Render settings for the whole sequence. Cameras write some of them at render and frame begin.
struct QuonSequenceData {
    int numThreads = 1;
    int dofOn = 0;
    // Three subdivision settings of the samplers.
    int subdivisions[3] = {8, 8, 8};
    int motionBlurOn = 0;
    // Geometry samples wanted across the motion-blur interval.
    int geometrySamples = 2;
    // Length of the motion-blur interval in frames.
    float motionBlurDuration = 0.5f;
    // Where the interval lies relative to the frame: 0 starts there, 1 ends there.
    float motionBlurIntervalEnd = 0.5f;
    // Set by materials that need a light-map pre-pass before the frame.
    int lightMapPrepass = 0;
    // The ray server primitives are registered with (the core's).
    RayServer* rayServer = nullptr;
};

// Data of the frame being rendered. Times are in host ticks.
struct QuonFrameData {
    double frameTime = 0.0;
    // The shutter interval.
    double intervalStart = 0.0;
    double intervalEnd = 0.0;
    Transform worldToCamera;
    Transform cameraToWorld;
    // Horizontal field of view in radians.
    float fieldOfView = 0.7853982f;
    int imageWidth = 640;
    int imageHeight = 480;
    float pixelAspect = 1.0f;
};

class QuonCore {
public:
    QuonCore();
    QuonCore(const QuonCore&) = delete;
    QuonCore& operator=(const QuonCore&) = delete;

    QuonSequenceData& getSequenceData() { return sequence_; }
    QuonFrameData& getFrameData() { return frame_; }
    RayServer& getRayServer() { return rayServer_; }
    // Messages for the user from this render (any thread may add to it).
    RenderLog& getRenderLog() { return renderLog_; }

private:
    RayServer rayServer_;
    RenderLog renderLog_;
    QuonSequenceData sequence_;
    QuonFrameData frame_;
};

} // namespace QUtils
