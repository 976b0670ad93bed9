#pragma once
// The renderer core's ray server: traces rays against the top-level primitives registered for
// a frame, expanding expandable primitives when a ray first reaches their boxes.
//
// - Expansion is lazy and holds a lock of the node being expanded only: one thread expands a
//   node while rays that reach the same node wait for it, and rays elsewhere, also in the same
//   tree, go on (siblings and their descendants may expand at the same time). A node's
//   children (one array, with their acceleration structure) are complete before the node is
//   marked expanded; rays that find the mark read the children without a lock.
// - Many expandable children of one static node (the faces of a fur, whose leaning hairs
//   reach over their neighbours) expand in groups of neighbours: a ray that reaches a group
//   expands its members and everything below them, and walks one hierarchy over all the
//   leaves below the group instead of one hierarchy a member. Rays that reach a group while
//   it expands take members of their own, then build parts of its hierarchy, then expand
//   other groups rather than wait idle.
//   Under a memory limit siblings are not grouped (a group would come back only whole after
//   each collapse), and a group made before a limit was set collapses as a whole.
// - Under a memory limit, a ray that ends with the server over the limit collapses what rays
//   used least lately (nodes are marked by a clock that moves on every few dozen rays; of
//   those marked at the same tick, children go before their parents) until memory is a
//   quarter of the limit below it, so that the rays that follow expand for a while before the
//   next collapse. Collapses run only while no ray is in flight: new rays wait for the
//   collapse to finish. A node that alone takes more than the limit still expands whole, and
//   the collapse after the ray gives it back.
// - The nearest hit is kept: primitives accept only hits nearer than the record's
//   bestDistance, and every box the ray can still reach in front of it is visited.
// Registration, clear() and the settings belong to the control thread while no ray is traced.
#include "standins/quon/GenericPrimitive.h"

#include <cstdint>
#include <memory>

class ThreadTeam;

namespace QUtils {

struct RayServerStats {
    int64_t expansions = 0;
    int64_t collapses = 0;
    // Registrations refused (wrong kind, wrong parent, outside an expansion).
    int64_t refusedRegistrations = 0;
    // Children still registered when their parent's collapse returned.
    int64_t childrenLeftRegistered = 0;
    // Children of the nodes expanded now, and their references in the hierarchies that the
    // rays walk (more than one for a child that a spatial build cut into parts).
    int64_t children = 0;
    int64_t childReferences = 0;
    // The server's own structures for them (children's arrays, hierarchies, groups, with the
    // allocator's rounding and headers), counted in memoryInUse beside the primitives' sizes.
    int64_t serverBytes = 0;
};

class RayServer {
public:
    RayServer();
    ~RayServer();
    RayServer(const RayServer&) = delete;
    RayServer& operator=(const RayServer&) = delete;

    // The value to register the next top-level primitive with: its index among the
    // primitives registered since the last clear().
    int getRegistrationValue() const;
    // Registers a top-level primitive for this frame. 1, or 0 for a null primitive. The flags
    // are kept for the renderer; they change nothing here.
    int addStaticPrimitive(StaticPrimitive* primitive, int flags, int value);
    int addMovingPrimitive(MovingPrimitive* primitive, int flags, int value);
    // Forgets every primitive and expansion without calling the primitives (their owners
    // destroy them). Called before the next frame's geometry is compiled and at render end.
    void clear();
    // The same, the server's own structures freed on the team that traced the rays (slot k of
    // the team being render thread k): each thread frees what its expansions allocated.
    void clear(ThreadTeam& team);
    // Renderer ids start again at 0 (render begin).
    void resetIds();
    // The largest number of bytes held by primitives before collapses start; 0: no limit.
    void setMemoryLimit(int64_t bytes);
    int64_t memoryLimit() const;

    // Traces a ray from any thread (thread: the caller's render-thread index, handed on to
    // expansions). Writes the nearest hit into the record (which setRay prepared); 1 when there
    // is one. Outside a RayScope the ray is in flight only during the call, so a collapse may
    // free the hit primitive right after it; shade hits inside a scope.
    int traceRay(RayHitRecord& ray, int thread);
    // The calling thread has a ray in flight while the returned object lives: hit primitives
    // stay valid, and collapses wait. Scopes and traceRay calls nest; one thread works with one
    // ray server at a time.
    class RayScope {
    public:
        RayScope(RayServer& server, int thread);
        ~RayScope();
        RayScope(const RayScope&) = delete;
        RayScope& operator=(const RayScope&) = delete;

    private:
        RayServer& server_;
        int thread_;
    };
    // Collapses everything that is expanded, bottom-up (control thread, no ray in flight).
    void collapseAll(int thread);

    // Bytes held: the unexpanded sizes of all registered primitives plus what expansions hold,
    // as the primitives report them, plus the server's own structures for the expansions
    // (stats().serverBytes).
    int64_t memoryInUse() const;
    int topLevelCount() const;
    RayServerStats stats() const;

    struct Impl;

private:
    void forgetAll();

    std::unique_ptr<Impl> impl_;
};

} // namespace QUtils
