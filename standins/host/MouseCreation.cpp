/*
 * Feeds a list of mouse events to an object's creation callback and places the new node after each
 * event the callback does not abort.
 */
#include "standins/host/MouseCreation.h"

#include "standins/host/INode.h"
#include "standins/host/Interface.h"

INode* CreateByMouse(Object* obj, ViewExp* vpt, const std::vector<MouseEvent>& events) {
    CreateMouseCallBack* cb = obj ? obj->GetCreateMouseCallBack() : nullptr;
    if (!cb)
        return nullptr;
    Interface* ip = GetCOREInterface();
    INode* node = ip->CreateObjectNode(obj);
    Matrix3 mat;
    for (const MouseEvent& e : events) {
        // mat starts as a default Matrix3 and carries whatever the callback wrote from one event
        // to the next.
        const int answer = cb->proc(vpt, e.msg, e.point, e.flags, e.m, mat);
        if (answer == CREATE_ABORT)
            break;
        // The node is placed before the stop check, so the stopping event's matrix is applied.
        node->SetNodeTM(ip->GetTime(), mat);
        if (answer == CREATE_STOP)
            return node;
    }
    // Reached on abort or when the events run out before a stop.
    ip->DeleteNode(node, FALSE);
    return nullptr;
}
