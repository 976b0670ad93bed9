// Which candidates the neighbour passes accept.
#include <gtest/gtest.h>

#include "irradiance/DirectionCode.h"
#include "irradiance/NeighbourPass.h"

namespace {

NeighbourCandidate candidate(int level, float nz, int group, const float direction[3]) {
    NeighbourCandidate c{};
    c.normal[2] = nz;
    c.level = level;
    c.group = group;
    encodeDirection(direction, c.directionCode);
    return c;
}

TEST(NeighbourFilter, Table) {
    const float up[3] = {0, 0, 1};
    const float side[3] = {1, 0, 0};
    NeighbourFilter f;
    f.level = 2;
    f.normal[2] = 1;
    f.normalThreshold = 1e-6f;
    struct Case {
        NeighbourCandidate c;
        bool accepted;
    };
    const Case cases[] = {
        {candidate(2, 1, 0, up), true},
        {candidate(0, 1, 5, up), true},   // lower level, any group while the filter's is 0
        {candidate(3, 1, 0, up), false},  // higher level
        {candidate(2, 0, 0, up), false},  // perpendicular normal is below 1e-6
        {candidate(2, -1, 0, up), false}, // facing away
        {candidate(2, 1, 0, side), true}, // direction test off
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.accepts(c.c), c.accepted);

    f.normalThreshold = -2.0f; // every unit normal passes
    EXPECT_TRUE(f.accepts(candidate(2, -1, 0, up)));

    f.group = 3;
    EXPECT_FALSE(f.accepts(candidate(2, 1, 0, up)));
    EXPECT_TRUE(f.accepts(candidate(2, 1, 3, up)));

    f.group = 0;
    f.direction[2] = 1;
    f.directionThreshold = 0.9f;
    EXPECT_TRUE(f.accepts(candidate(2, 1, 0, up)));
    EXPECT_FALSE(f.accepts(candidate(2, 1, 0, side)));
}

} // namespace
