/*
 * Implements the shared creation-mode helpers as direct host calls: undo deletion, wire colouring,
 * click detection and pointer following.
 */
#include "plugins/common/CreateModeSupport.h"

#include <cmath>

#include "standins/host/CreationAids.h"
#include "standins/host/INode.h"
#include "standins/host/Interface.h"
#include "standins/host/ViewportSnap.h"

namespace createmode {

namespace {

// A component in 0..1 as a byte, truncated.
BYTE toByte(float c) {
    const float v = c * 255.0f;
    // Clamps to 0..255, e.g. 0.5 gives 127, since 127.5 is truncated.
    return v <= 0.0f ? 0 : v >= 255.0f ? 255 : BYTE(v);
}

} // namespace

void DeleteNodesRestore::Restore(int) {
    Interface* ip = GetCOREInterface();
    // The target node is deleted before the main node.
    if (target_)
        ip->DeleteNode(target_, FALSE);
    if (node_)
        ip->DeleteNode(node_, FALSE);
}

void setWireColourFromUI(INode* node, int colourId) {
    const Point3 c = GetUIColor(colourId);
    node->SetWireColor(RGB(toByte(c.x), toByte(c.y), toByte(c.z)));
}

bool movedLessThan(IPoint2 pressed, IPoint2 m, int minPixels) {
    const int dx = m.x - pressed.x, dy = m.y - pressed.y;
    // The distance is truncated before comparing, so a move of 4.9 pixels counts as 4.
    return int(std::sqrt(double(dx) * dx + double(dy) * dy)) < minPixels;
}

void followFreePointer(ViewExp* vpt, IPoint2 m, int cursor) {
    SetSysCursor(cursor);
    SnapPreview(vpt, m);
    TrackImplicitGrid(vpt, m);
}

} // namespace createmode
