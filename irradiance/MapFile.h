#pragma once
// The irradiance-map file (.qnmap). All numbers little-endian.
//
// Current version 0xB0000 (written and read):
//   0: u32 version, 4: u32 sample count n, 8: u32 N = size of the parameter block (76 written),
//   12: parameter block (fields 0-16, 19, 20 of the parameter record, one word each),
//   12 + N: n records of 84 bytes, byte for byte as IrradianceSample.
// Versions 0x10000-0xA0000 (read only): u32 version, u32 record count, then fixed-size records
// of the version, converted to IrradianceSample on reading.
#include <cstdint>

#include "irradiance/IrradianceSample.h"

class DefaultIrradianceMap;
class PStream;

const uint32_t kIrradianceMapFileVersion = 0xB0000;
// Words of the parameter block as written, and its size in bytes.
const int kIrradianceParamWords = 19;
const int kIrradianceParamBlockSize = 4 * kIrradianceParamWords;

// Record size of a known version, 0 for any other value.
int irradianceRecordSize(uint32_t version);

// The body of load(): reads an open map file into the map. Resets the map's file parameters,
// clears the map once the version is known, adds the records as addSample() does (in large
// chunks, one lock hold a chunk), and builds when asked after a complete read. Answers 0, -3 for
// an unknown version (the map keeps its samples) or -4 when the file ends early (the samples
// read so far stay).
int readIrradianceMapFile(DefaultIrradianceMap& map, PStream& in, int buildAfterLoad,
                          float timeOffset);

// The body of save(). Writes a temporary file beside the target and renames it over the target
// only when everything was written, so a failed save leaves the old file as it was.
int writeIrradianceMapFile(DefaultIrradianceMap& map, const char* fileName);

// Reads the known words of a parameter block of `size` bytes into params, at most 19 whatever
// the size says, stopping at the first word that does not fit or is not there; the words not read
// keep their values. Answers 0 when all words that fit were read, else -1.
int readIrradianceParamBlock(IrradianceMapParams& params, PStream& in, uint32_t size);

// Writes the 19 words; *bytesDone receives the bytes written. 0 or -1.
int writeIrradianceParamBlock(const IrradianceMapParams& params, PStream& out, int* bytesDone);
