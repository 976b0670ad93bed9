#pragma once
// The neighbour passes of build(): every sample gets a new radius from the samples around it,
// searched in the position tree.
//
// Mode 3 (nearest): the k nearest accepted samples by distance, q itself included; the radius
// becomes sqrt(D / n) with D the largest squared distance kept.
// Mode 2 (quadrants): up to ceil(k / 4) samples in each quadrant of q's tangent plane, with a
// distance measure that counts the offset along the normal twice and bounds that tighten as
// quadrants fill; the radius becomes interpolationSamples x D / n. The result depends on the
// order of visits, which is nearer child first.
//
// A count below 1 leaves every radius as it was.
#include "irradiance/IrradianceSample.h"
#include "irradiance/LookupTree.h"
#include "irradiance/Sequence.h"

class MultiSlotLock;

// Which candidates count as neighbours of a query sample.
struct NeighbourFilter {
    int level = 0;                   // candidates of a higher level are refused
    float normal[3] = {0, 0, 0};     // query normal
    float normalThreshold = -2.0f;   // refused when normal . candidate normal < threshold
    float direction[3] = {0, 0, 0};  // query direction
    float directionThreshold = 0.0f; // 0 switches the direction test off
    int group = 0;                   // nonzero: only candidates of this group

    bool accepts(const IrradianceSample& candidate) const;
};

struct NeighbourPassSetup {
    const LookupTree* tree = nullptr; // position tree over the samples
    int neighbourCount = 0;
    unsigned interpolationSamples = 0;
    bool useGroups = false;
    const float* groupBoxes = nullptr; // 6 floats a group: min x, y, z, max x, y, z
    int groupCount = 0;
    MultiSlotLock* lock = nullptr; // held shared on slot 0 around each search when set
};

// Mode 3 over every sample of the store, in store order.
void nearestNeighbourRadii(Sequence<IrradianceSample>& samples, const NeighbourPassSetup& setup);

// Mode 2 over every sample of the store, in store order.
void quadrantNeighbourRadii(Sequence<IrradianceSample>& samples, const NeighbourPassSetup& setup);
