#pragma once
// The records an irradiance map shares with its files and sample streams: the 84-byte sample,
// the 22-field parameter record, and the visitor that walks samples.
#include <cstdint>

#include "irradiance/RGBEColor.h"

// One shading sample. Stored byte for byte (little-endian) in current map files and in the
// sample streams, so the layout is fixed.
struct IrradianceSample {
    float position[3];         // bytes 0-11
    float normal[3];           // bytes 12-23
    float radius;              // 24: set from the neighbours by build()
    RGBEColor color;           // 28
    RGBEColor color2;          // 32: carried, never interpreted
    uint16_t normalCode[2];    // 36: quantised normal (z code, azimuth code)
    uint16_t directionCode[2]; // 40: second quantised direction, tested by the neighbour filter
    int32_t group;             // 44: group index, used when useGroups is set
    RGBEColor extraColors[6];  // 48: carried, never interpreted
    int32_t level;             // 72: a neighbour qualifies only with a level not above the query's
    float aux;                 // 76: carried; 1e18 when converted from a version that lacks it
    float time;                // 80: load and mergeFile add their time offset
};
static_assert(sizeof(IrradianceSample) == 84, "IrradianceSample is an 84-byte record");

// The map's parameters. Fields whose role shows in this implementation carry a name; the
// others are kept, saved and handed back only.
struct IrradianceMapParams {
    float p0;                     // 0: setParams keeps pow(x, 1.7)^2
    float p1;                     // 1: setParams keeps 1 - x
    float p2;                     // 2: setParams keeps pow(x, 0.09)
    float p3;                     // 3
    int32_t p4;                   // 4
    int32_t interpolationSamples; // 5: factor of the mode-2 radius (read as unsigned)
    int32_t neighbourCount;       // 6: neighbours the neighbour pass looks for
    int32_t p7;                   // 7
    int32_t p8;                   // 8
    int32_t neighbourMode;        // 9: the neighbour pass runs for 2 and 3 only
    int32_t p10;                  // 10
    int32_t p11;                  // 11
    int32_t p12;                  // 12
    int32_t firstRate;            // 13: source of firstRateScale
    int32_t secondRate;           // 14: source of secondRateScale
    int32_t p15;                  // 15
    int32_t p16;                  // 16
    float firstRateScale;         // 17: 2^-firstRate, derived by setParams
    float secondRateScale;        // 18: 2^-secondRate, derived by setParams
    int32_t useGroups;            // 19: per-group boxes and same-group neighbours
    int32_t p20;                  // 20
    int32_t p21;                  // 21
};
static_assert(sizeof(IrradianceMapParams) == 88, "IrradianceMapParams holds 22 words");

// The record a new map starts with, as working and as file parameters. The two rate scales
// are not part of it (setParams derives them); they read as 0 here.
IrradianceMapParams defaultIrradianceMapParams();

// Visitor of enumerate(): visit() answers nonzero to go on, 0 to stop.
class IrradianceSampleCallback {
public:
    virtual int visit(IrradianceSample* sample) = 0;

protected:
    ~IrradianceSampleCallback() = default;
};
