#pragma once
// The host's side of creating an object by mouse: a node is made for the object and the
// gesture's events are fed to the object's creation callback, with the node's transform as
// the matrix it places, until the callback stops or aborts. An aborted creation deletes the
// node (and with it the object, which nothing else refers to).
#include <vector>

#include "standins/host/CommandMode.h"
#include "standins/host/Point3.h"

class INode;
class Object;

struct MouseEvent {
    int msg;
    int point;
    IPoint2 m;
    int flags = 0;
};

// The new node, placed, when the callback stopped; none when the object has no creation
// callback, the callback aborted, or the events ran out first (the unfinished node is then
// removed as for an abort).
INode* CreateByMouse(Object* obj, ViewExp* vpt, const std::vector<MouseEvent>& events);
