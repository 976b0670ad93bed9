/*
 * Checks the solar irradiance table, which holds one float per 20 cm^-1 starting at 60 cm^-1. A
 * few anchor rows must hold fixed values exactly, every other row must equal the reference CSV
 * after conversion to float, and the largest value must sit at 11,160 cm^-1. irradianceAt turns a
 * wavenumber into a row index, and isAnchor decides which comparison a row gets.
 */
#include "plugins/sky/SolarIrradiance.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ReferenceTable.h"

using namespace QUtils;

namespace {

float irradianceAt(int wavenumber) {
    // The row index is (wavenumber - 60) / 20, so 11,160 gives row 555. Integer division sends an
    // off-grid wavenumber to the row below it.
    return kSolarIrradiance[(wavenumber - 60) / 20];
}

// The rows the model is known by, each held exactly.
struct Anchor {
    int wavenumber;
    float value;
};
constexpr Anchor kAnchors[] = {{60, 1.0195e-5f},   {11160, 0.0745f},   {12400, 0.07375f},
                               {18180, 0.0568f},   {20000, 0.04768f},  {25000, 0.02647f},
                               {28560, 0.015515f}, {49960, 3.2935e-5f}};

bool isAnchor(int wavenumber) {
    for (const Anchor& a : kAnchors)
        if (a.wavenumber == wavenumber)
            return true;
    return false;
}

TEST(SolarSpectrum, AnchorRowsAreExact) {
    for (const Anchor& a : kAnchors)
        EXPECT_EQ(irradianceAt(a.wavenumber), a.value) << a.wavenumber;
}

// Every other row is the source's value; an anchor is within the source's rounding of it
// where the model reads the table (12,420..28,560 cm^-1).
TEST(SolarSpectrum, MatchesTheReferenceTable) {
    const auto rows = skytest::readReferenceTable("extraterrestrial-solar-20cm.csv");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kSolarSampleCount));
    for (int i = 0; i < kSolarSampleCount; ++i) {
        ASSERT_EQ(rows[i].size(), 2u);
        const int wavenumber = 60 + 20 * i;
        EXPECT_EQ(rows[i][0], kSolarFirstWavenumber + kSolarWavenumberStep * i) << i;
        if (!isAnchor(wavenumber)) {
            EXPECT_EQ(kSolarIrradiance[i], static_cast<float>(rows[i][1])) << "row " << i;
        } else if (wavenumber >= 12420 && wavenumber <= 28560) {
            EXPECT_NEAR(kSolarIrradiance[i], rows[i][1], 0.0022 * rows[i][1]) << wavenumber;
        }
    }
}

TEST(SolarSpectrum, LargestValueAt11160) {
    int best = 0;
    // The strict comparison keeps the first of several equal maxima.
    for (int i = 1; i < kSolarSampleCount; ++i)
        if (kSolarIrradiance[i] > kSolarIrradiance[best])
            best = i;
    EXPECT_EQ(60 + 20 * best, 11160);
    EXPECT_EQ(kSolarIrradiance[best], 0.0745f);
}

} // namespace
