#pragma once
// The map's k-d tree over sample positions: two children a node, the samples themselves as
// leaves. Nodes come from a block store that keeps its blocks for every later build.
#include <cstdint>

#include "irradiance/IrradianceSample.h"
#include "irradiance/Sequence.h"

struct LookupTreeNode {
    float boxMin[3];
    float boxMax[3];
    // Split axis (0 x, 1 y, 2 z) in the low bits, plus kLeftIsSample / kRightIsSample.
    uint32_t axisFlags;
    float split;
    void* left;
    void* right;
    // InverseRadius: the smallest 1/radius below the node; 1e18 in the other kinds.
    float invRadiusBound;

    enum : uint32_t { kAxisMask = 0x3, kLeftIsSample = 0x80, kRightIsSample = 0x40 };

    int axis() const { return static_cast<int>(axisFlags & kAxisMask); }
    bool leftIsSample() const { return (axisFlags & kLeftIsSample) != 0; }
    bool rightIsSample() const { return (axisFlags & kRightIsSample) != 0; }
};

enum class LookupTreeKind {
    // Node boxes bound the positions. Built by every build(), searched by the neighbour pass.
    Positions,
    // Node boxes bound the spheres of radius sqrt(radius); a sample whose sphere is about as
    // large as its node gets a leaf of its own beside the rest (at most 64 such leaves down one
    // path, so degenerate radii cannot chain the tree). After the mode-2 pass.
    Spheres,
    // Position boxes plus the inverse-radius bound. After the mode-3 pass.
    InverseRadius,
};

struct LookupTree {
    void* root = nullptr;
    bool rootIsSample = false;
    int depth = 0;   // deepest level reached, the root being level 1
    int samples = 0; // samples below the root
};

// Builds a tree of the given kind over samples[0..n) (reordered in place), taking nodes from
// `nodes`, which the caller has emptied: the n - 1 nodes in depth-first order, left first.
// Works without recursion, so degenerate inputs cannot exhaust the stack; lists whose
// positions all coincide are split in halves, and where the midpoint has rounded onto the
// largest coordinate, the samples at it go right. Runs on `threads` threads (0: as many as the
// cores and the size are worth); the tree, its nodes' places and the samples' order are the
// same on any number.
LookupTree buildLookupTree(LookupTreeKind kind, IrradianceSample** samples, int n,
                           Sequence<LookupTreeNode>& nodes, unsigned threads);

// Squared distance from p to the node's box (0 inside).
float boxDistanceSquared(const LookupTreeNode& node, const float p[3]);
