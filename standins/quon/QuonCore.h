#pragma once
// The renderer core as the render hooks see it: the render settings of the sequence, the data
// of the current frame, the ray server, the render log and the irradiance maps it keeps for
// their owners. One core exists per render; the render driver owns it and hands it to every hook.
#include <vector>

#include "standins/quon/LightingContext.h"
#include "standins/quon/QuonMath.h"
#include "standins/quon/RayServer.h"
#include "standins/quon/RenderLog.h"

class IrradianceMap;

namespace QUtils {

class IrradianceMapOwner;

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
    // The switches shading contexts answer in settings(), the global switch among them.
    LightingSettings lighting;
    // Nonzero: BRDFs weight light samples (the contexts' light-sampling query).
    int lightSampling = 0;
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

    // Irradiance maps kept for their owners (registration at render begin, control thread).
    // The answer is the map index under which getIrradianceMap finds the owner's map; -1 for a
    // null owner. Registering the same owner again answers its index.
    int registerIrradianceMapOwner(IrradianceMapOwner* owner);
    int irradianceMapOwnerCount() const { return static_cast<int>(maps_.size()); }
    IrradianceMapOwner* irradianceMapOwner(int index) const;
    // The map of an index; null for -1, an index out of range, an owner whose map is not
    // created (or was deleted), and for every index while maps are switched off.
    IrradianceMap* getIrradianceMap(int index) const;
    // Off: getIrradianceMap answers null (the owners' maps are still created and deleted), so
    // materials take their path without maps.
    void setIrradianceMapsEnabled(bool on) { mapsEnabled_ = on; }
    bool irradianceMapsEnabled() const { return mapsEnabled_; }

    // The pre-pass steps the render driver runs: each owner's createMap, then (after the
    // pre-pass shading) each owner's buildMap; at render end each owner's deleteMap, after
    // which the owners are forgotten. Owners are called in registration order.
    void createIrradianceMaps();
    void buildIrradianceMaps();
    void deleteIrradianceMaps();
    // The pre-pass rates the created maps ask for: the lowest of their firstRate and
    // secondRate fields and the highest (whether or not maps are switched off). false when no
    // map is created.
    bool irradianceMapRates(int& lowest, int& highest) const;

private:
    struct OwnedMap {
        IrradianceMapOwner* owner = nullptr;
        IrradianceMap* map = nullptr;
    };

    RayServer rayServer_;
    RenderLog renderLog_;
    QuonSequenceData sequence_;
    QuonFrameData frame_;
    std::vector<OwnedMap> maps_;
    bool mapsEnabled_ = true;
};

} // namespace QUtils
