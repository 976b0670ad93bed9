// The parameter record read from a fur object, with scene values made safe, and the hair count
// of a face.
#include <cfloat>
#include <climits>
#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include "plugins/fur/FurParamRecord.h"
#include "tests/plugins/fur/FurTestSupport.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace fur;
using furtest::FurFixture;

// Uses the fur fixture's helpers unchanged.
class FurRecord : public FurFixture {};

TEST_F(FurRecord, ReadsTheBlocksAtATime) {
    QuonFur* f = makeFur();
    IParamBlock2* p = block(f, kParamsBlock);
    IParamBlock2* m = block(f, kMapsBlock);
    // Only length is keyed, at 10 on frame 0 and 20 on frame 320. Reading at 160 is expected to
    // give 15, and the values set after AnimateOff are constants.
    AnimateOn();
    p->SetValue(length, 0, 10.0f);
    p->SetValue(length, 320, 20.0f);
    AnimateOff();
    p->SetValue(gravity, 0, -7.0f);
    p->SetValue(materialID, 0, 3);
    p->SetValue(placement, 0, 2);
    // Bend's switch is on by default, so its map is read. Gravity's map is dropped because its
    // switch is turned off, and length's switch is on with an empty slot.
    auto* on = new ConstantTexmap(AColor(1, 1, 1, 1));
    auto* off = new ConstantTexmap(AColor(1, 1, 1, 1));
    m->SetValue(map_bend, 0, static_cast<Texmap*>(on));
    m->SetValue(map_gravity, 0, static_cast<Texmap*>(off));
    m->SetValue(map_gravity_on, 0, 0);
    m->SetValue(map_base_chan, 0, 5);

    FurParamRecord r;
    readFurParams(f, r, 160);
    EXPECT_FLOAT_EQ(r.length, 15.0f);
    EXPECT_EQ(r.gravity, QUtils::Vector(0.0f, 0.0f, -7.0f));
    EXPECT_EQ(r.numKnots, 8);
    EXPECT_EQ(r.numSides, 3);
    EXPECT_EQ(r.placement, 2);
    EXPECT_EQ(r.materialIndex, 2) << "materialID 3 is material index 2";
    EXPECT_EQ(r.distribution, 1);
    EXPECT_FLOAT_EQ(r.perArea, 0.2f);
    EXPECT_EQ(r.bendMap, on);
    EXPECT_EQ(r.gravityMap, nullptr) << "switched off";
    EXPECT_EQ(r.lengthMap, nullptr) << "switched on without a map";
    EXPECT_EQ(r.mapChannel, 5);
    // readFurParams leaves the face-area fields empty.
    EXPECT_EQ(r.areaCount, 0);
    EXPECT_EQ(r.faceAreas, nullptr);
}

TEST_F(FurRecord, SceneValuesAreMadeSafe) {
    QuonFur* f = makeFur();
    struct {
        int knots, knotsRead, channel, channelRead;
    } cases[] = {{1, 2, 0, 0}, {0, 2, 99, 99}, {250, 100, 100, -1}, {-4, 2, -1, -1}};
    for (auto c : cases) {
        block(f, kParamsBlock)->SetValue(numKnots, 0, c.knots);
        block(f, kMapsBlock)->SetValue(map_base_chan, 0, c.channel);
        FurParamRecord r;
        readFurParams(f, r, 0);
        EXPECT_EQ(r.numKnots, c.knotsRead) << c.knots;
        EXPECT_EQ(r.mapChannel, c.channelRead) << c.channel;
    }
    struct {
        int id, index;
    } ids[] = {{1, 0}, {0, -1}, {INT_MAX, INT_MAX - 1}, {INT_MIN, INT_MIN}};
    for (auto c : ids) {
        block(f, kParamsBlock)->SetValue(materialID, 0, c.id);
        FurParamRecord r;
        readFurParams(f, r, 0);
        EXPECT_EQ(r.materialIndex, c.index) << c.id;
    }
}

// A scene may hold any value (setting one never clamps it, and a loaded block keeps what the
// file says): what a render reads is held to the documented range, and a float that is not a
// number reads as the parameter's default.
TEST_F(FurRecord, SceneValuesAreHeldToTheirRanges) {
    // Exact EXPECT_EQ works here because clamped values land exactly on a bound or on the default.
    // For example, perArea NaN reads as 0.2, and INFINITY reads as 1e6.
    const float nan = std::nanf("");
    struct Case {
        FurParam id;
        float given;
        float read;
    };
    const Case floats[] = {
        {perArea, 1e10f, 1e6f},     {perArea, -5.0f, 1e-6f},     {perArea, nan, 0.2f},
        {perArea, INFINITY, 1e6f},  {thickness, 0.0f, 1e-6f},    {thickness, 3e7f, 1e6f},
        {length, -1.0f, 1e-6f},     {length, nan, 15.0f},        {gravity, -1e9f, -1e6f},
        {gravity, 2e6f, 1e6f},      {bend, -2.0f, 0.0f},         {bend, 1e7f, 1e6f},
        {lengthVar, 1.5f, 1.0f},    {thicknessVar, -0.5f, 0.0f}, {gravityVar, 4.0f, 1.0f},
        {directionVar, 1e8f, 1e6f}, {directionVar, 0.5f, 0.5f},  {perArea, 3.0f, 3.0f},
    };
    for (const Case& c : floats) {
        // A fresh fur for each case keeps earlier values from leaking into the next read.
        QuonFur* f = makeFur();
        block(f, kParamsBlock)->SetValue(c.id, 0, c.given);
        FurParamRecord r;
        readFurParams(f, r, 0);
        // Picks the record field for the case's parameter; gravity is compared through its z
        // component.
        const float read = c.id == perArea        ? r.perArea
                           : c.id == thickness    ? r.thickness
                           : c.id == length       ? r.length
                           : c.id == gravity      ? r.gravity.z
                           : c.id == bend         ? r.bend
                           : c.id == lengthVar    ? r.lengthVar
                           : c.id == thicknessVar ? r.thicknessVar
                           : c.id == gravityVar   ? r.gravityVar
                                                  : r.directionVar;
        EXPECT_EQ(read, c.read) << c.id << " " << c.given;
    }
    struct IntCase {
        FurParam id;
        int given;
        int read;
    };
    // Out-of-range ints are clamped to the table's ranges: perFace 0 or -7 gives 1, distribution 5
    // gives 1, placement INT_MIN gives 0, and numSides 1000 gives 24.
    const IntCase ints[] = {
        {perFace, 2000000000, 1000000}, {perFace, 0, 1},       {perFace, -7, 1},
        {distribution, 5, 1},           {distribution, -1, 0}, {placement, 9, 2},
        {placement, INT_MIN, 0},        {numSides, 1000, 24},  {numSides, 0, 3},
        {numKnots, 1 << 30, 100},       {perFace, 12, 12},
    };
    for (const IntCase& c : ints) {
        QuonFur* f = makeFur();
        block(f, kParamsBlock)->SetValue(c.id, 0, c.given);
        FurParamRecord r;
        readFurParams(f, r, 0);
        const int read = c.id == perFace        ? r.perFace
                         : c.id == distribution ? r.distribution
                         : c.id == placement    ? r.placement
                         : c.id == numSides     ? r.numSides
                                                : r.numKnots;
        EXPECT_EQ(read, c.read) << c.id << " " << c.given;
    }
    // The texture coordinates' channel, read at compile time beside the record.
    QuonFur* f = makeFur();
    IParamBlock2* pb = block(f, kParamsBlock);
    // wChannel is held to 1 to 99 by readHeldInt: 0 reads as 1, and 250 reads as 99.
    for (auto [given, read] : {std::pair{0, 1}, {250, 99}, {7, 7}}) {
        pb->SetValue(wChannel, 0, given);
        EXPECT_EQ(readHeldInt(*pb, wChannel, 0), read) << given;
    }
}

// Per area (distribution 1): 12.5 × 0.2 = 2.5 gives 3, 4.9 × 0.2 = 0.98 gives 1, and a zero area
// still gives 1. NaN or a negative area gives 0, and overflow saturates at INT_MAX. Per face
// (distribution 0) uses perFace, and a count of 0 or less gives 0.
TEST(FurHairCount, PerFaceAndPerArea) {
    const float nan = std::nanf("");
    struct {
        int distribution, perFace;
        float perArea, area;
        int count;
    } cases[] = {
        {1, 1, 0.2f, 12.5f, 3},         {1, 1, 0.2f, 4.9f, 1},
        {1, 1, 0.2f, 0.0f, 1},          {1, 1, 0.2f, nan, 0},
        {1, 1, nan, 3.0f, 0},           {1, 1, 0.2f, -20.0f, 0},
        {1, 1, 1e6f, FLT_MAX, INT_MAX}, {1, 1, 0.2f, INFINITY, INT_MAX},
        {0, 4, 0.2f, 100.0f, 4},        {0, -3, 0.2f, 1.0f, 0},
        {0, 0, 0.2f, 1.0f, 0},
    };
    for (auto c : cases) {
        FurParamRecord r;
        r.distribution = c.distribution;
        r.perFace = c.perFace;
        r.perArea = c.perArea;
        EXPECT_EQ(faceHairCount(r, c.area), c.count) << c.distribution << " " << c.area;
    }
}

} // namespace
