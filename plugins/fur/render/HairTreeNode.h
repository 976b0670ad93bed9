#pragma once
// The inner nodes of the fur's ray-traced tree (primitives, faces and strands) and the child
// lists they keep. An inner node is expandable and never hit itself: rays hit only segment
// lines, so a node answers normals by asking the hit segment line. Children (strands of a face,
// segment lines of a strand) form a singly linked list through their `next` field, each new
// child put at the head, registered and unregistered from head to tail.
#include "standins/quon/GenericPrimitive.h"

namespace QUtils {

template <class Base> class HairTreeNode : public Base {
public:
    int isExpandable() override { return 1; }
    // Faces and strands: nothing of their own while collapsed (their parent's expansion
    // answered for them); the primitives answer their fixed sizes.
    int getMemorySize() override { return 0; }
    int intersect(RayHitRecord&) override { return 0; }
    int getTypeCode() override { return 0; }

protected:
    // The hit segment line's normal; none when the hit names this node or nothing.
    Vector hitLeafShadingNormal(const RayHitRecord& hit) {
        GenericPrimitive* p = hit.hitPrimitive;
        return p && p != this ? p->getShadingNormal(hit) : Vector();
    }
    Vector hitLeafGeometricNormal(const RayHitRecord& hit) {
        GenericPrimitive* p = hit.hitPrimitive;
        return p && p != this ? p->getGeometricNormal(hit) : Vector();
    }
};

// Puts child at the head of the list head .. tail.
template <class Child> void pushChild(Child*& head, Child*& tail, Child* child) {
    child->next = head;
    head = child;
    if (!tail)
        tail = child;
}

// Registers every child of the list with parent, under the child's own id.
template <class Child>
void registerChildren(Child* head, GenericPrimitive* parent, ExpansionContext& context,
                      int thread) {
    for (Child* c = head; c; c = c->next)
        context.registerChild(thread, c, parent, c->id);
}

// Unregisters every child of the list; answers how many there were.
template <class Child> int unregisterChildren(Child* head, ExpansionContext& context, int thread) {
    int count = 0;
    for (Child* c = head; c; c = c->next) {
        context.unregisterChild(thread, c);
        ++count;
    }
    return count;
}

// Calls release on every child (which must give it back to its pool) and empties the list.
template <class Child, class Release>
void releaseChildren(Child*& head, Child*& tail, Release release) {
    Child* c = head;
    while (c) {
        Child* next = c->next;
        release(c);
        c = next;
    }
    head = nullptr;
    tail = nullptr;
}

} // namespace QUtils
