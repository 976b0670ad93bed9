#pragma once
// The renderer's interface of ray-traced geometry.
//
// A primitive is either a leaf (the ray server calls intersect) or expandable: when a ray first
// reaches its box, the server calls expandRequest, and the primitive registers its children
// through the expansion context; under memory pressure the server may later call
// collapseRequest, and the primitive unregisters and frees them. A primitive's box is given by
// DynamicPrimitive<Box>, StaticBox for geometry that stands still and MovingBox for geometry
// that moves over the shutter. All children of a top-level primitive are of its kind.
#include "standins/quon/Boxes.h"
#include "standins/quon/RayHitRecord.h"

namespace QUtils {

class ExpansionContext;
struct HitShadeRecord;

class GenericPrimitive {
public:
    virtual ~GenericPrimitive() = default;

    virtual int isExpandable() = 0;
    // Called once when a ray (null when none) first reaches an unexpanded primitive; no other
    // expansion of this primitive runs meanwhile, but other primitives of the same tree (its
    // siblings, their children) may expand at the same time on other threads. Result: the
    // bytes the primitive now holds.
    virtual int expandRequest(RayHitRecord* ray, int thread, ExpansionContext& context) {
        (void)ray;
        return expand(context, thread);
    }
    // Called while no ray is in flight, children first. Tells the context, then collapses.
    // Result: the bytes freed.
    virtual int collapseRequest(RayHitRecord* ray, int thread, ExpansionContext& context);
    // Bytes the primitive holds while it is not expanded.
    virtual int getMemorySize() = 0;
    virtual Vector getShadingNormal(const RayHitRecord& hit) = 0;
    virtual Vector getGeometricNormal(const RayHitRecord& hit) = 0;
    virtual void fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) = 0;
    // Kept in the table for the renderer's own bookkeeping; -1 means none.
    virtual int getUserIndex() { return -1; }
    // Leaves: 1 when the ray hits strictly inside its distance range and nearer than
    // bestDistance (then the hit fields are written), else 0. Expandable primitives answer 0.
    virtual int intersect(RayHitRecord& ray) = 0;
    virtual int getTypeCode() = 0;
    // 1 when splitBBox gives useful boxes.
    virtual int canSplitBBox() { return 1; }
    virtual int expand(ExpansionContext& context, int thread) = 0;
    virtual int collapse(ExpansionContext& context, int thread) = 0;
};

template <class Box> class DynamicPrimitive : public GenericPrimitive {
public:
    using BoxType = Box;
    virtual void getBBox(Box& box) = 0;
    // The parts of the primitive on either side of a plane. For MovingBox, axis is a code:
    // bits 0-1 the axis, bit 2 the box (0 position, 1 velocity).
    virtual void splitBBox(int axis, float position, Box& left, Box& right) = 0;
};

using StaticPrimitive = DynamicPrimitive<StaticBox>;
using MovingPrimitive = DynamicPrimitive<MovingBox>;

// What an expanding or collapsing primitive may ask of the ray server.
class ExpansionContext {
public:
    // Told by collapseRequest before the primitive collapses.
    virtual void aboutToCollapse(int thread, GenericPrimitive* primitive) = 0;
    // The first of count consecutive renderer ids, never handed out before in this render.
    virtual int reserveIds(int count) = 0;
    // Adds a child of the primitive being expanded (parent) under a renderer id. A child must be
    // of its tree's kind. 1 when added, 0 when refused.
    virtual int registerChild(int thread, StaticPrimitive* child, GenericPrimitive* parent,
                              int id) = 0;
    virtual int registerChild(int thread, MovingPrimitive* child, GenericPrimitive* parent,
                              int id) = 0;
    // Removes a child of the primitive being collapsed. 1 when it was registered, else 0.
    virtual int unregisterChild(int thread, GenericPrimitive* child) = 0;

protected:
    ~ExpansionContext() = default;
};

inline int GenericPrimitive::collapseRequest(RayHitRecord* ray, int thread,
                                             ExpansionContext& context) {
    (void)ray;
    context.aboutToCollapse(thread, this);
    return collapse(context, thread);
}

} // namespace QUtils
