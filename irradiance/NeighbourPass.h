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
// A count below 1 leaves every radius as it was. Samples whose position is not finite (NaN or
// infinite on some axis) find no neighbours, so they keep their radius, and are found by none.
#include <cstdint>

#include "irradiance/IrradianceSample.h"
#include "irradiance/LookupTree.h"

class MultiSlotLock;

// What the search reads of a sample.
struct NeighbourCandidate {
    float position[3];
    float normal[3];
    int32_t level;
    int32_t group;
    uint16_t directionCode[2];

    static NeighbourCandidate of(const IrradianceSample& s);
};

// Which candidates count as neighbours of a query sample.
struct NeighbourFilter {
    int level = 0;                   // candidates of a higher level are refused
    float normal[3] = {0, 0, 0};     // query normal
    float normalThreshold = -2.0f;   // refused when normal . candidate normal < threshold
    float direction[3] = {0, 0, 0};  // query direction
    float directionThreshold = 0.0f; // 0 switches the direction test off
    int group = 0;                   // nonzero: only candidates of this group

    bool accepts(const NeighbourCandidate& candidate) const;
};

struct NeighbourPassSetup {
    const LookupTree* tree = nullptr; // position tree over the samples
    int neighbourCount = 0;
    unsigned interpolationSamples = 0;
    bool useGroups = false;
    const float* groupBoxes = nullptr; // 6 floats a group: min x, y, z, max x, y, z
    int groupCount = 0;
    MultiSlotLock* lock = nullptr; // held shared on slot 0 around the searches when set
    unsigned threads = 0;          // threads that search; 0: one a core
};

// Mode 3 for every sample of the tree. A search reads no radius, so the order in which the
// samples are given theirs does not matter: the searches run on all cores, and the radii come
// out the same on any number of threads.
void nearestNeighbourRadii(const NeighbourPassSetup& setup);

// Mode 2 for every sample of the tree, on all cores like mode 3.
void quadrantNeighbourRadii(const NeighbourPassSetup& setup);
