// The hair random stream: the algorithm pinned with a synthetic sine whose bits the test
// chooses, and the platform sine's known answers (worked out with a correctly rounded sine; a
// failure there on another C library reads as a difference of that library's sine).
#include <bit>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/fur/hair/HairRandomStream.h"

namespace {

using QUtils::HairRandomStream;

std::vector<double> recordedArgs;

// Bytes 1 to 4 of this pattern read little-endian are 0x44556677.
double patternSine(double a) {
    recordedArgs.push_back(a);
    return std::bit_cast<double>(uint64_t(0x1122334455667788ull));
}

struct SyntheticCase {
    int32_t seed;
    uint64_t seededState;
    uint64_t states[3];
    double draws[3];
    double args[4]; // sine arguments: the discarded step, then each draw
};

TEST(HairRandomStream, SyntheticSinePinsTheAlgorithm) {
    const SyntheticCase cases[] = {
        {0,
         0x44556682,
         {0x4bab52a2d7dc, 0xc0cc886af72e, 0x3282365bf918},
         {0.29558292776346207, 0.7531209234148264, 0.1972993817180395},
         {0.0, -121855542620595.0, 58152796832789.0, 125873453920774.0}},
        // A negative seed is widened with its sign before the first step.
        {-5,
         0xffe2e9b4e661,
         {0xa407ccc2a3cf, 0x99d0d7351fa5, 0x33e8e27e1dc3},
         {0.6407440155744553, 0.6008429052308202, 0.20277228858321905},
         {-1923745.0, 38163536382061.0, -125122701651233.0, -99354607575512.0}},
    };
    for (const SyntheticCase& c : cases) {
        SCOPED_TRACE(c.seed);
        recordedArgs.clear();
        HairRandomStream rs(c.seed, &patternSine);
        EXPECT_EQ(rs.state(), c.seededState);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rs.draw(), c.draws[i]) << "draw " << i;
            EXPECT_EQ(rs.state(), c.states[i]) << "draw " << i;
        }
        ASSERT_EQ(recordedArgs.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(recordedArgs[size_t(i)], c.args[i]) << "step " << i;
    }
}

TEST(HairRandomStream, ReseedingStartsOver) {
    HairRandomStream a(17, &patternSine);
    double first = a.draw();
    a.draw();
    a.seed(17);
    EXPECT_EQ(a.draw(), first);

    // A stream made unseeded and seeded later draws as one made with the seed.
    HairRandomStream later(&patternSine);
    EXPECT_EQ(later.state(), 0u);
    later.seed(17);
    EXPECT_EQ(later.draw(), first);
}

TEST(HairRandomStream, DrawsLieInTheUnitInterval) {
    HairRandomStream rs(123456789);
    for (int i = 0; i < 10000; ++i) {
        double d = rs.draw();
        ASSERT_TRUE(d >= 0.0 && d < 1.0) << d;
        ASSERT_EQ(rs.state() >> 48, 0u);
    }
}

TEST(HairRandomStream, PlatformSineKnownAnswers) {
    HairRandomStream s0(0);
    EXPECT_EQ(s0.state(), 0xBu);
    EXPECT_EQ(s0.draw(), 0.00099745858460664749);
    EXPECT_EQ(s0.draw(), 0.99243013933300972);

    HairRandomStream s1(1);
    EXPECT_EQ(s1.draw(), 0.18615795951336622);
    EXPECT_EQ(s1.draw(), 0.92977373674511909);
}

} // namespace
