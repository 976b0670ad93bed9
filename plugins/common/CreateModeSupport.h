#pragma once
// The steps the plug-ins' mouse creation modes take alike: undoing the nodes a creation made,
// colouring a new node's wire, telling a click from a drag, and following the free pointer.
#include "standins/host/Hold.h"
#include "standins/host/Point3.h"
#include "standins/host/ViewExp.h"

class INode;

namespace createmode {

// Undoing a creation deletes the nodes it made; a node it did not make (null) is skipped.
class DeleteNodesRestore : public RestoreObj {
public:
    DeleteNodesRestore(INode* node, INode* target) : node_(node), target_(target) {}
    void Restore(int) override;

private:
    INode* node_;
    INode* target_;
};

// Gives `node` the wire colour of the interface colour `colourId`.
void setWireColourFromUI(INode* node, int colourId);

// True when the pointer ended fewer than `minPixels` whole pixels from where it was pressed:
// a click, which creates nothing, rather than a drag.
bool movedLessThan(IPoint2 pressed, IPoint2 m, int minPixels);

// The pointer moves with no button down: the creation cursor, the snap preview and the implicit
// grid follow it.
void followFreePointer(ViewExp* vpt, IPoint2 m, int cursor);

} // namespace createmode
