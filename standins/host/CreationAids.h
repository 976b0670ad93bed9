#pragma once
// What creation tools ask of the host beside snapping (standins/host/ViewportSnap.h): whether
// a click only activated a viewport, whether the construction plane is seen edge-on, the
// hide-by-category flags, the viewport's implicit grid and the system cursor. Settable and
// counted for tests.
#include "standins/host/Point3.h"
#include "standins/host/WinTypes.h"

class ViewExp;

// Hide-by-category bits.
constexpr DWORD HIDE_CAMERAS = 4;

struct CreationAids {
    // Answer of SetActiveViewport: nonzero when the click only made the window's viewport
    // active.
    int activatesViewport = 0;
    int planeEdgeOn = 0;
    DWORD hideByCategory = 0;
    int gridCommits = 0, gridReleases = 0, gridTracks = 0;
    int cursor = 0;
};

CreationAids& GetCreationAids();

int SetActiveViewport(HWND hwnd);
int IsCPEdgeOnInView();
DWORD GetHideByCategoryFlags();
void SetHideByCategoryFlags(DWORD f);
void CommitImplicitGrid(ViewExp* vpt, const IPoint2& m, int flags);
void ReleaseImplicitGrid(ViewExp* vpt);
void TrackImplicitGrid(ViewExp* vpt, const IPoint2& m);
void SetSysCursor(int id);
