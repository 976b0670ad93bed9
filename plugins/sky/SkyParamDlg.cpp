/*
 * Opens the sky's material-editor dialog. Every dialog shares one static procedure that ignores
 * all messages, and the class id comes from the sky's descriptor.
 */
#include "plugins/sky/SkyParamDlg.h"

#include "plugins/sky/QuonSky.h"
#include "plugins/sky/SkyClassDescs.h"

namespace {

// Shared by every open sky dialog; its DeleteThis is empty, so the host never frees it.
QuonSkyDlgProc theQuonSkyDlgProc;

} // namespace

SkelTexParamDlg::SkelTexParamDlg(QuonSky* sky, IMtlParams* imp, HWND parent)
    : GeneratedRolloutDlg(sky, imp, parent, "QuonSky Parameters", &theQuonSkyDlgProc) {}

Class_ID SkelTexParamDlg::ClassID() {
    return GetQuonSkyDesc()->ClassID();
}

ParamDlg* createSkyParamDlg(QuonSky* sky, HWND parent, IMtlParams* imp) {
    return SkelTexParamDlg::open<SkelTexParamDlg>(sky, imp, parent);
}
