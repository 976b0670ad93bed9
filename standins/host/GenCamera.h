#pragma once
// Camera objects: what the host asks of a camera (its state for the viewports and the
// renderer, field of view, target distance, clipping and environment ranges, its kind) and
// the record it answers with. The defaults do nothing or answer 0.
#include "standins/host/Object.h"

class INode;

// A camera at one time.
struct CameraState {
    BOOL isOrtho = FALSE;
    float fov = 0.0f; // horizontal field of view, radians
    float tdist = 0.0f;
    BOOL horzLine = FALSE;
    BOOL manualClip = FALSE;
    float hither = 0.0f, yon = 0.0f;
    float nearRange = 0.0f, farRange = 0.0f;
};

// Camera kinds (GenCamera::Type).
constexpr int FREE_CAMERA = 0;
constexpr int TARGETED_CAMERA = 1;

// Selectors of the clipping and environment ranges.
constexpr int CAM_HITHER_CLIP = 0;
constexpr int CAM_YON_CLIP = 1;
constexpr int ENV_NEAR_RANGE = 0;
constexpr int ENV_FAR_RANGE = 1;

class GenCamera : public Object {
public:
    SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }

    // The camera's state at t; `valid` is narrowed to the times it holds. REF_SUCCEED.
    virtual RefResult EvalCameraState(TimeValue, Interval&, CameraState*) { return REF_SUCCEED; }
    virtual void SetFOV(TimeValue, float) {}
    virtual float GetFOV(TimeValue, Interval& /*valid*/) { return 0.0f; }
    virtual void SetTDist(TimeValue, float) {}
    virtual float GetTDist(TimeValue, Interval& /*valid*/) { return 0.0f; }
    virtual float GetClipDist(TimeValue, int /*which*/, Interval& /*valid*/) { return 0.0f; }
    virtual float GetEnvRange(TimeValue, int /*which*/, Interval& /*valid*/) { return 0.0f; }
    // Called by the host when the node or its target moved: the camera takes the distance
    // between them as its target distance.
    virtual void UpdateTargDistance(TimeValue, INode*) {}
    // FREE_CAMERA or TARGETED_CAMERA.
    virtual int Type() { return FREE_CAMERA; }
    virtual void SetType(int) {}
    // A new camera of the same class; none by default.
    virtual GenCamera* NewCamera(int /*type*/) { return nullptr; }
    // Extended display flags handed down by the host's viewports.
    virtual void SetExtendedDisplay(int) {}
};
