#include "plugins/sky/SolarIrradiance.h"

#include <cmath>

#include <gtest/gtest.h>

#include "ReferenceTable.h"

using namespace QUtils;

namespace {

float irradianceAt(int wavenumber) {
    return kSolarIrradiance[(wavenumber - 60) / 20];
}

TEST(SolarSpectrum, MatchesTheReferenceTable) {
    const auto rows = skytest::readReferenceTable("extraterrestrial-solar-20cm.csv");
    ASSERT_EQ(rows.size(), static_cast<size_t>(kSolarSampleCount));
    for (int i = 0; i < kSolarSampleCount; ++i) {
        ASSERT_EQ(rows[i].size(), 2u);
        EXPECT_EQ(rows[i][0], kSolarFirstWavenumber + kSolarWavenumberStep * i) << i;
        EXPECT_EQ(kSolarIrradiance[i], static_cast<float>(rows[i][1])) << "row " << i;
    }
}

// The anchor rows inside the wavenumbers that reach the model (12,420..28,560 cm^-1) agree to
// the source's rounding.
TEST(SolarSpectrum, AnchorRows) {
    struct Anchor {
        int wavenumber;
        double value;
    } anchors[] = {{18180, 0.0568}, {20000, 0.04768}, {25000, 0.02647}, {28560, 0.015515}};
    for (const Anchor& a : anchors)
        EXPECT_NEAR(irradianceAt(a.wavenumber), a.value, 0.005 * a.value) << a.wavenumber;
}

TEST(SolarSpectrum, LargestValueAt11160) {
    int best = 0;
    for (int i = 1; i < kSolarSampleCount; ++i)
        if (kSolarIrradiance[i] > kSolarIrradiance[best])
            best = i;
    EXPECT_EQ(60 + 20 * best, 11160);
    EXPECT_NEAR(kSolarIrradiance[best], 0.0745, 0.005 * 0.0745);
}

} // namespace
