#pragma once
// The fur object in the viewports: an icon (a square base with its diagonals, a stem and four
// strokes from its apex) that keeps a constant size on screen, the label "QuonFur" centred on
// it, and the preview hairs, all in the icon colour (frozen, else selected, else the node's wire
// colour). Hit testing draws the same things against the hit region.
#include "standins/host/Box3.h"
#include "standins/host/Interval.h"

class INode;
class ViewExp;
struct FurPreview;

namespace fur {

// The icon's box in icon units: (-40, -40, 0) to (40, 40, 40).
Box3 iconBox();

// The node's object transform at t without scale, scaled so that an icon unit keeps its size
// on screen: the view's world width at the node's position / 360 times the host's size for
// objects that do not scale.
Matrix3 iconTransform(TimeValue t, INode* node, ViewExp* view);

// The icon colour of the node.
Point3 iconColor(INode* node);

void drawFurIcon(const FurPreview& preview, TimeValue t, INode* node, ViewExp* view);

// 1 when the icon, label or hairs lie in the region made from type, crossing and p (with a
// 4-pixel epsilon); a window selection without crossing always answers 1.
int hitTestFur(const FurPreview& preview, TimeValue t, INode* node, int type, int crossing,
               IPoint2* p, ViewExp* view);

// The icon box under the icon transform, a cube around the node's position as large as half
// the label (in world units), and the preview's bounds.
Box3 furWorldBoundBox(const FurPreview& preview, TimeValue t, INode* node, ViewExp* view);

} // namespace fur
