#pragma once
// Snapping in a viewport: a mouse point becomes the point of the construction plane (world
// z = 0) under it, through the inverse of the view's world-to-screen transform. A preview
// shows the snap marker; the stand-in only counts previews.
#include "standins/host/Point3.h"

class ViewExp;

Point3 SnapPoint(ViewExp* vpt, const IPoint2& m);
void SnapPreview(ViewExp* vpt, const IPoint2& m);
// How many previews were asked for since the start (for tests).
int SnapPreviewCount();
