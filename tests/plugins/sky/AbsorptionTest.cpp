/*
 * Tests absorptionAt on the three absorption tables at fixed wavelengths: inside each table,
 * between entries, at its edges, beyond it and for NaN. It also checks each table's entry count
 * and that its wavelengths strictly rise.
 */
#include "plugins/sky/Absorption.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace QUtils;

namespace {

TEST(Absorption, PiecewiseLinearLookup) {
    struct Case {
        const char* name;
        const AbsorptionTable& table;
        float wavelength;
        float expected;
    } cases[] = {
        {"ozone below the table", kOzoneAbsorption, 299.9f, 0.0f},
        {"ozone at the first entry", kOzoneAbsorption, 300.0f, 10.0f},
        {"ozone between 300 and 305", kOzoneAbsorption, 302.5f, 7.4f},
        {"ozone at an entry", kOzoneAbsorption, 305.0f, 4.8f},
        {"ozone across the long gap 355..445", kOzoneAbsorption, 400.0f, 0.0015f},
        {"ozone near the peak", kOzoneAbsorption, 602.5f, 0.1275f},
        {"ozone at the last entry", kOzoneAbsorption, 790.0f, 0.0f},
        {"ozone above the table", kOzoneAbsorption, 800.0f, 0.0f},
        {"mixed gas before the band", kMixedGasAbsorption, 759.0f, 0.0f},
        {"mixed gas at its peak", kMixedGasAbsorption, 760.0f, 3.0f},
        {"mixed gas inside the band", kMixedGasAbsorption, 765.0f, 1.605f},
        {"mixed gas at the last entry", kMixedGasAbsorption, 771.0f, 0.0f},
        {"water below the table", kWaterVapourAbsorption, 600.0f, 0.0f},
        {"water between 689 and 690", kWaterVapourAbsorption, 689.5f, 0.008f},
        {"water at its peak", kWaterVapourAbsorption, 720.0f, 1.0f},
        {"water at the last entry", kWaterVapourAbsorption, 800.0f, 0.0f},
        {"NaN", kOzoneAbsorption, NAN, 0.0f},
    };
    // The tolerance is an absolute 1e-6. Each case's name goes into the failure message so the
    // failing row can be found.
    for (const Case& c : cases)
        EXPECT_NEAR(absorptionAt(c.table, c.wavelength), c.expected, 1e-6f) << c.name;
}

TEST(Absorption, TableSizes) {
    EXPECT_EQ(kOzoneAbsorption.count, 64);
    EXPECT_EQ(kMixedGasAbsorption.count, 4);
    EXPECT_EQ(kWaterVapourAbsorption.count, 13);
    // The strict less-than means a repeated wavelength fails the check, just as a descending one
    // does.
    for (const AbsorptionTable* t :
         {&kOzoneAbsorption, &kMixedGasAbsorption, &kWaterVapourAbsorption})
        for (int i = 1; i < t->count; ++i)
            EXPECT_LT(t->wavelengths[i - 1], t->wavelengths[i]);
}

} // namespace
