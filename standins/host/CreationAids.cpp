/*
 * One lazily built CreationAids record backs every call here. Queries answer fields the tests set,
 * setters store values, and the grid calls only bump counters and ignore their arguments.
 */
#include "standins/host/CreationAids.h"

CreationAids& GetCreationAids() {
    static CreationAids aids;
    return aids;
}

// The window is ignored, so every window gets the same answer.
int SetActiveViewport(HWND) {
    return GetCreationAids().activatesViewport;
}

int IsCPEdgeOnInView() {
    return GetCreationAids().planeEdgeOn;
}

DWORD GetHideByCategoryFlags() {
    return GetCreationAids().hideByCategory;
}

void SetHideByCategoryFlags(DWORD f) {
    GetCreationAids().hideByCategory = f;
}

void CommitImplicitGrid(ViewExp*, const IPoint2&, int) {
    ++GetCreationAids().gridCommits;
}

void ReleaseImplicitGrid(ViewExp*) {
    ++GetCreationAids().gridReleases;
}

void TrackImplicitGrid(ViewExp*, const IPoint2&) {
    ++GetCreationAids().gridTracks;
}

void SetSysCursor(int id) {
    GetCreationAids().cursor = id;
}
