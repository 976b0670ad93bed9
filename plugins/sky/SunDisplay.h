#pragma once
// The sun's viewport icon, drawn in the sun node's object transform (the sun looks along its
// local -Z axis): a disc at ten times the sun's apparent size at the target's distance with
// its two diameters, an arrow along -Z, a marker at the origin, the line to the target and,
// for a selected sun, the cylinder that photons leave through.
#include "standins/host/Box3.h"
#include "standins/host/INode.h"

struct SunDisplaySizes {
    float targetDistance = 0.0f; // D: node to target, 0 without a target
    float radius = 0.0f;         // r: the disc
    float arrow = 0.0f;          // a: the arrow's length, sqrt(2 r^2) / 2
    float localTarget = 0.0f;    // L: D in the node's local units
};

// The sizes at t for a sun whose size multiplier (read at time 0) is sizeMultiplier.
SunDisplaySizes sunDisplaySizes(INode* node, TimeValue t, float sizeMultiplier);

// The local box of the icon, the target line's end and, when selected, the photon cylinder
// of the given radius.
Box3 sunLocalBox(const SunDisplaySizes& s, bool selected, float photonRadius);
