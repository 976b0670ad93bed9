/*
 * Tests the colour path of the sky: RegularSpectrum sampling, the embedded colour-matching tables
 * against a reference CSV, spectrumToXYZ and xyzToRgb. FunctionSpectrum adapts any callable to
 * Spectrum. This lets a test feed spectrumToXYZ shapes such as a single spike or a band cut to
 * zero outside chosen limits.
 */
#include "plugins/sky/Colorimetry.h"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "ReferenceTable.h"

using namespace QUtils;

namespace {

class FunctionSpectrum : public Spectrum {
public:
    explicit FunctionSpectrum(std::function<float(float)> f) : f_(std::move(f)) {}
    float value(float wavelength) const override { return f_(wavelength); }

private:
    std::function<float(float)> f_;
};

TEST(RegularSpectrum, ValueByWavelength) {
    const float values[] = {1.0f, 3.0f, 7.0f, 5.0f};
    const RegularSpectrum s(400.0f, 430.0f, 4, values); // samples at 400, 410, 420, 430
    // Worked values: 405 is halfway from 1 to 3, giving 2. 417.5 is three quarters of the way from
    // 3 to 7, giving 6. 429 is nine tenths of the way from 7 to 5, giving 5.2.
    struct Case {
        float wavelength;
        float expected;
    } cases[] = {
        {399.99f, 0.0f}, // below the start
        {400.0f, 1.0f},  // at the start: the first sample
        {405.0f, 2.0f},  // halfway between samples 0 and 1
        {410.0f, 3.0f},  {417.5f, 6.0f},
        {429.0f, 5.2f},  {430.0f, 0.0f}, // at the end: 0, although sample 3 lies there
        {500.0f, 0.0f},  {NAN, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(s.value(c.wavelength), c.expected, 1e-5f) << "at " << c.wavelength;
}

// A single sample, no data, an empty range and a reversed range all read as 0 rather than
// extrapolating.
TEST(RegularSpectrum, ShapelessRecordsReadAsZero) {
    const float one[] = {1.0f, 1.0f};
    EXPECT_EQ(RegularSpectrum(400.0f, 500.0f, 1, one).value(400.0f), 0.0f);
    EXPECT_EQ(RegularSpectrum(400.0f, 500.0f, 2, nullptr).value(450.0f), 0.0f);
    EXPECT_EQ(RegularSpectrum(500.0f, 500.0f, 2, one).value(500.0f), 0.0f);
    EXPECT_EQ(RegularSpectrum(500.0f, 400.0f, 2, one).value(450.0f), 0.0f);
}

// The embedded tables are the CIE 1964 10-degree observer at 360..710 nm rounded to two
// decimals; the reference file holds the unrounded values.
TEST(ColorMatching, TablesAreTheRoundedObserver) {
    const auto rows = skytest::readReferenceTable("cie1964-10deg-cmf-5nm.csv");
    const float* tables[3] = {kCmfX, kCmfY, kCmfZ};
    int matched = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 4u);
        const int wavelength = static_cast<int>(row[0]);
        // Only reference rows from 360 to 710 nm are compared. The table index is (wavelength -
        // 360) / 5, so 555 nm is index 39.
        if (wavelength < 360 || wavelength > 710)
            continue;
        const int i = (wavelength - 360) / 5;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(tables[c][i], std::round(row[c + 1] * 100.0) / 100.0, 1e-6)
                << "function " << c << " at " << wavelength << " nm";
        ++matched;
    }
    // The count being equal shows the reference supplies one row for each table slot in the
    // compared range.
    EXPECT_EQ(matched, kCmfCount);
}

TEST(ColorMatching, KnownEntries) {
    // Maps a wavelength in nm to its 5 nm slot, for example 445 to index 17.
    auto at = [](const float* t, int nm) { return t[(nm - 360) / 5]; };
    EXPECT_FLOAT_EQ(at(kCmfY, 500), 0.46f);
    EXPECT_FLOAT_EQ(at(kCmfY, 555), 1.00f);
    EXPECT_FLOAT_EQ(at(kCmfY, 560), 1.00f);
    EXPECT_FLOAT_EQ(at(kCmfX, 595), 1.13f);
    EXPECT_FLOAT_EQ(at(kCmfZ, 445), 2.03f);
    // The six entries from 360 to 385 nm must be exactly zero after rounding to two decimals.
    for (int nm = 360; nm <= 385; nm += 5) {
        EXPECT_EQ(at(kCmfX, nm), 0.0f) << nm;
        EXPECT_EQ(at(kCmfY, nm), 0.0f) << nm;
        EXPECT_EQ(at(kCmfZ, nm), 0.0f) << nm;
    }
    double ySum = 0.0;
    for (float v : kCmfY)
        ySum += v;
    EXPECT_NEAR(ySum, 23.33, 1e-5);
}

// A spectrum that is 1 at 555 nm only picks out that row of the tables, times the 5 nm step:
// the table index and the wavelength agree.
TEST(SpectrumToXYZ, SamplesTheTablesAtTheirWavelengths) {
    for (int nm : {360, 445, 555, 595, 710}) {
        // The spike is 1 only at exactly nm. The result equals 5 times the table row only if
        // spectrumToXYZ samples at the table's own wavelengths.
        const FunctionSpectrum line([nm](float w) { return w == float(nm) ? 1.0f : 0.0f; });
        const XYZColor c = spectrumToXYZ(line);
        const int i = (nm - 360) / 5;
        EXPECT_FLOAT_EQ(c.x, 5.0f * kCmfX[i]) << nm;
        EXPECT_FLOAT_EQ(c.y, 5.0f * kCmfY[i]) << nm;
        EXPECT_FLOAT_EQ(c.z, 5.0f * kCmfZ[i]) << nm;
    }
}

TEST(SpectrumToXYZ, IgnoresWavelengthsOutsideTheTables) {
    auto inside = [](float w) { return 0.5f + w / 1000.0f; };
    const FunctionSpectrum cut(
        [&](float w) { return w >= 390.0f && w <= 700.0f ? inside(w) : 0.0f; });
    // This spectrum equals cut inside 360..710 nm but returns 1e6 outside it. Identical XYZ
    // therefore shows that no sample is taken outside the tables.
    const FunctionSpectrum wide([&](float w) {
        if (w < 360.0f || w > 710.0f)
            return 1e6f; // never sampled
        return w >= 390.0f && w <= 700.0f ? inside(w) : 0.0f;
    });
    const XYZColor a = spectrumToXYZ(cut);
    const XYZColor b = spectrumToXYZ(wide);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
}

TEST(SpectrumToXYZ, FlatSpectrumIsTheWhiteReference) {
    // For a spectrum of 1 everywhere, each component is 5 times its table's sum. For y that is 5 *
    // 23.33 = 116.65, which matches the sum checked in KnownEntries.
    const XYZColor w = flatSpectrumXYZ();
    EXPECT_NEAR(w.x, 116.4f, 1e-3f);
    EXPECT_NEAR(w.y, 116.65f, 1e-3f);
    EXPECT_NEAR(w.z, 116.6f, 1e-3f);
}

TEST(XyzToRgb, EqualEnergyWhiteIsOne) {
    // Mapping equal XYZ to (1,1,1) holds when each row of the conversion matrix sums to 1.
    const RGBColor c = xyzToRgb({1.0f, 1.0f, 1.0f});
    EXPECT_NEAR(c.r, 1.0f, 3e-7f);
    EXPECT_NEAR(c.g, 1.0f, 3e-7f);
    EXPECT_NEAR(c.b, 1.0f, 3e-7f);
}

// The matrix inverts the primaries' RGB-to-XYZ matrix: each primary's XYZ maps back to a unit
// RGB vector.
TEST(XyzToRgb, InvertsThePrimaries) {
    // These are the primaries' XYZ columns. Each of x, y and z sums to about 1 across them
    // (0.488718 + 0.31068 + 0.200602 = 1.0), consistent with the white test above.
    const XYZColor primaries[3] = {{0.488718f, 0.176204f, 0.0f},
                                   {0.31068f, 0.812985f, 0.0102048f},
                                   {0.200602f, 0.0108109f, 0.989795f}};
    for (int p = 0; p < 3; ++p) {
        const RGBColor c = xyzToRgb(primaries[p]);
        EXPECT_NEAR(c.r, p == 0 ? 1.0f : 0.0f, 2e-6f) << p;
        EXPECT_NEAR(c.g, p == 1 ? 1.0f : 0.0f, 2e-6f) << p;
        EXPECT_NEAR(c.b, p == 2 ? 1.0f : 0.0f, 2e-6f) << p;
    }
}

} // namespace
