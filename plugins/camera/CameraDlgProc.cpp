/*
 * Drives the basic rollout and one-click camera creation. When the rollout opens, the camera
 * applies its enabling rules. The Guess button reads the transform of the single selected node,
 * computes a lens shift from its Y and Z axes and writes it into the camera's block 0. The
 * creation callback snaps each press or drag to a point, moves the new node there, and keeps the
 * camera flagged as creating until the press.
 */
#include "plugins/camera/CameraDlgProc.h"

#include <cmath>

#include "plugins/camera/CameraResources.h"
#include "plugins/camera/QuonCameraObject.h"
#include "standins/host/INode.h"
#include "standins/host/Interface.h"
#include "standins/host/ViewportSnap.h"

QuonCameraDlgProc theQuonCameraDlgProc;
CameraCreateCallback theCameraCreateCallback;

void QuonCameraDlgProc::SetThing(ReferenceTarget* m) {
    // dynamic_cast leaves camera_ null for any target that is not a QuonCamera, and DlgProc then
    // returns at once.
    camera_ = dynamic_cast<QuonCamera*>(m);
}

bool guessVerticalShift(const Point3& yRow, const Point3& zRow, float& shift) {
    // The axes of a scaled node are longer or shorter than 1: only their directions count.
    const double yLength =
        std::sqrt(double(yRow.x) * yRow.x + double(yRow.y) * yRow.y + double(yRow.z) * yRow.z);
    if (!(yLength > 0.0) || !std::isfinite(yLength))
        return false;
    const double yx = yRow.x / yLength, yy = yRow.y / yLength;
    const double gamma = yx * yx + yy * yy;
    // gamma near 1 means Y is horizontal and sqrt(1 - gamma) near 0. Example: Y = (0, 0.6, 0.8)
    // with Zz > 0 gives gamma = 0.36, beta = 0.6 and shift = -0.6 / 0.8 = -0.75.
    if (!(1.0 - gamma > 1e-12))
        return false;
    double beta = std::sqrt(gamma);
    // Only the sign of the Z axis' vertical part counts, which scaling keeps.
    if (zRow.z < 0.0f)
        beta = -beta;
    shift = float(-beta / std::sqrt(1.0 - gamma));
    return true;
}

INT_PTR QuonCameraDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND, UINT msg, WPARAM wParam,
                                   LPARAM) {
    if (!camera_)
        return 0;
    if (msg == WM_INITDIALOG) {
        camera_->applyEnabling(t, map);
    } else if (msg == WM_COMMAND && LOWORD(wParam) == camera::kGuessShiftButton &&
               HIWORD(wParam) == 0) {
        Interface* ip = GetCOREInterface();
        // With no selection, or with several nodes selected, the button does nothing.
        if (ip->GetSelNodeCount() != 1)
            return 0;
        // Uses the interface's current time, not the t the rollout passed in.
        const Matrix3 tm = ip->GetSelNode(0)->GetNodeTM(ip->GetTime());
        float shift = 0.0f;
        // A view axis in the horizontal plane has no finite shift: the value stays.
        if (guessVerticalShift(tm.GetRow(1), tm.GetRow(2), shift) && camera_->GetParamBlock(0))
            camera_->GetParamBlock(0)->SetValue(QUtils::kCameraLensShift, 0, shift);
    }
    return 0;
}

int CameraCreateCallback::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
    // Free moves only preview the snap; they never move the node.
    if (msg == MOUSE_FREEMOVE) {
        SnapPreview(vpt, m);
        return CREATE_CONTINUE;
    }
    if (msg == MOUSE_ABORT)
        return CREATE_ABORT;
    // Only point 0's press or drag is handled, so creation takes one click; every other message
    // continues.
    if ((msg != MOUSE_POINT && msg != MOUSE_MOVE) || point != 0)
        return CREATE_CONTINUE;
    if (camera_)
        camera_->setCreating(1);
    last_ = m;
    snapped_ = SnapPoint(vpt, m);
    mat.SetTrans(snapped_);
    // A drag moves the node and continues; the press keeps that position, clears the creating flag
    // and stops.
    if (msg == MOUSE_POINT) {
        if (camera_)
            camera_->setCreating(0);
        return CREATE_STOP;
    }
    return CREATE_CONTINUE;
}
