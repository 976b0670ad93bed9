#pragma once
// The basic rollout's dialog procedure (enabling rules when the rollout opens, and the "Guess
// vertical shift" button) and the one-click creation callback the camera object hands the
// host. Both are single static objects of the library.
#include "standins/host/CommandMode.h"
#include "standins/host/IParamMap2.h"

class QuonCamera;

class QuonCameraDlgProc : public ParamMap2UserDlgProc {
public:
    // Always 0.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    void SetThing(ReferenceTarget* m) override;
    QuonCamera* camera() const { return camera_; }

    // The camera object that the creation mode is creating (its targeted switch is disabled);
    // none outside creation.
    QuonCamera* objectBeingCreated() const { return creating_; }
    void setObjectBeingCreated(QuonCamera* c) { creating_ = c; }

private:
    QuonCamera* camera_ = nullptr;
    QuonCamera* creating_ = nullptr;
};

extern QuonCameraDlgProc theQuonCameraDlgProc;

// The lens shift that levels a camera's view of verticals, from its Y and Z axis rows, both
// taken as unit vectors (a scaled node's rows are normalised first): gamma = Yx^2 + Yy^2,
// beta = sqrt(gamma) (negated when Zz < 0), shift = -beta / sqrt(1 - gamma). False when the
// Y axis lies (nearly) in the horizontal plane, or has no length, and no finite shift exists.
bool guessVerticalShift(const Point3& yRow, const Point3& zRow, float& shift);

// Places a camera with one click: a press stores the snapped point as the node's position.
class CameraCreateCallback : public CreateMouseCallBack {
public:
    int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;
    void setCamera(QuonCamera* c) { camera_ = c; }
    QuonCamera* camera() const { return camera_; }

private:
    QuonCamera* camera_ = nullptr;
    IPoint2 last_;
    Point3 snapped_;
};

extern CameraCreateCallback theCameraCreateCallback;
