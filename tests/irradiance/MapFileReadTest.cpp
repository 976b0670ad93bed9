// Reading map files of every version, from bytes built here.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ByteBuilder.h"
#include "MapTestSupport.h"
#include "TempDir.h"
#include "irradiance/DefaultIrradianceMap.h"

namespace {

using qktest::ByteBuilder;

// Where each version keeps its fields, from the file format's tables. -1: not in the record.
// Colours and the direction are three floats each, except in the packed versions.
struct VersionLayout {
    // Byte offsets of each field inside one record of a float version. `size` is the record
    // length, `extra` holds up to six extra colours, `level` is an int and `aux` a float.
    uint32_t version;
    int size;
    int color;
    int color2;
    int direction;
    int extra[6];
    int level;
    int aux;
};

// All seven layouts share position at 0, normal at 12, radius at 24 and colour at 28. From 0x50000
// on, color2 at 40 pushes the direction and extras 12 bytes later. 0x60000 and 0x70000 have the
// same layout.
const VersionLayout kFloatVersions[] = {
    {0x10000, 56, 28, -1, 40, {-1, -1, -1, -1, -1, -1}, -1, -1},
    {0x20000, 92, 28, -1, 40, {56, 68, 80, -1, -1, -1}, -1, -1},
    {0x30000, 96, 28, -1, 40, {56, 68, 80, -1, -1, -1}, 92, -1},
    {0x40000, 100, 28, -1, 40, {56, 68, 80, -1, -1, -1}, 92, -1},
    {0x50000, 112, 28, 40, 52, {68, 80, 92, -1, -1, -1}, 104, -1},
    {0x60000, 148, 28, 40, 52, {68, 80, 92, 104, 116, 128}, 140, 144},
    {0x70000, 148, 28, 40, 52, {68, 80, 92, 104, 116, 128}, 140, 144},
};

// A record of `size` bytes, all 0xEE, with fields poked in.
class Record {
public:
    // Every byte not poked in stays 0xEE, so a reader that takes a field from the wrong offset
    // gets a value that cannot match the golden sample.
    explicit Record(int size) : bytes_(static_cast<size_t>(size), '\xEE') {}
    // Overwrites b.size() bytes at offset in place; each caller keeps offset + size within the
    // record.
    Record& put(int offset, const ByteBuilder& b) {
        bytes_.replace(static_cast<size_t>(offset), b.size(), b.str());
        return *this;
    }
    Record& f32x3(int offset, float x, float y, float z) {
        return put(offset, ByteBuilder().f32(x).f32(y).f32(z));
    }
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// The values every golden input record carries.
const float kPos[3] = {1.5f, -2.0f, 3.25f};
const float kNormal[3] = {0.0f, 0.0f, 1.0f};
const float kRadius = 0.75f;

// `x` replaces only the first position float, so the records of one file can be told apart after
// loading.
Record floatRecord(const VersionLayout& l, float x = kPos[0]) {
    Record r(l.size);
    r.f32x3(0, x, kPos[1], kPos[2]);
    r.f32x3(12, kNormal[0], kNormal[1], kNormal[2]);
    r.put(24, ByteBuilder().f32(kRadius));
    r.f32x3(l.color, 1.0f, 0.5f, 0.25f);
    if (l.color2 >= 0)
        r.f32x3(l.color2, -3.0f, 2.0f, 0.0f);
    r.f32x3(l.direction, 0.0f, 1.0f, 0.0f);
    // Extra colour i is (2^i, 2^i/2, 2^i/4). For example, i = 0 gives (1, 0.5, 0.25) and i = 1
    // gives (2, 1, 0.5), matching the golden comments.
    for (int i = 0; i < 6; ++i) {
        if (l.extra[i] >= 0) {
            const float s = std::ldexp(1.0f, i);
            r.f32x3(l.extra[i], s, s / 2, s / 4);
        }
    }
    if (l.level >= 0)
        r.put(l.level, ByteBuilder().i32(7));
    if (l.aux >= 0)
        r.put(l.aux, ByteBuilder().f32(2.5f));
    return r;
}

// The packed layout of 0x80000 (76 bytes) and 0x90000 (80 bytes). Colours are four bytes each at
// 28 and 32, two u16 values sit at 36, six 4-byte extras fill 44 to 67, level is at 68 and aux at
// 72.
Record packedRecord(int size, float x = kPos[0]) {
    Record r(size);
    r.f32x3(0, x, kPos[1], kPos[2]);
    r.f32x3(12, kNormal[0], kNormal[1], kNormal[2]);
    r.put(24, ByteBuilder().f32(kRadius));
    r.put(28, ByteBuilder().u8(0x11).u8(0x22).u8(0x33).u8(0x84));
    r.put(32, ByteBuilder().u8(0x44).u8(0x55).u8(0x66).u8(0x85));
    r.put(36, ByteBuilder().u16(1234).u16(5678));
    ByteBuilder extras;
    for (int i = 0; i < 6; ++i)
        extras.u8(static_cast<uint8_t>(i + 1)).u8(0).u8(0).u8(static_cast<uint8_t>(0x80 + i));
    r.put(44, extras);
    r.put(68, ByteBuilder().i32(7));
    r.put(72, ByteBuilder().f32(2.5f));
    return r;
}

// An 84-byte record in the current layout.
Record fullRecord(float x = kPos[0]) {
    // Unlike the packed record, this one also stores a normal code at 36, a group of 99 at 44 and
    // a time of 4.0 at 80. The golden samples show which versions take these from the file.
    Record r(84);
    r.f32x3(0, x, kPos[1], kPos[2]);
    r.f32x3(12, kNormal[0], kNormal[1], kNormal[2]);
    r.put(24, ByteBuilder().f32(kRadius));
    r.put(28, ByteBuilder().u8(0x11).u8(0x22).u8(0x33).u8(0x84));
    r.put(32, ByteBuilder().u8(0x44).u8(0x55).u8(0x66).u8(0x85));
    r.put(36, ByteBuilder().u16(0x1111).u16(0x2222)); // normal code as stored
    r.put(40, ByteBuilder().u16(1234).u16(5678));
    r.put(44, ByteBuilder().i32(99));
    ByteBuilder extras;
    for (int i = 0; i < 6; ++i)
        extras.u8(static_cast<uint8_t>(i + 1)).u8(0).u8(0).u8(static_cast<uint8_t>(0x80 + i));
    r.put(48, extras);
    r.put(72, ByteBuilder().i32(7));
    r.put(76, ByteBuilder().f32(2.5f));
    r.put(80, ByteBuilder().f32(4.0f));
    return r;
}

// The first 28 bytes (position, normal and radius) are the same in every version's golden sample.
ByteBuilder goldenHead() {
    ByteBuilder b;
    b.f32(1.5f).f32(-2.0f).f32(3.25f); // position
    b.f32(0.0f).f32(0.0f).f32(1.0f);   // normal
    b.f32(0.75f);                      // radius
    return b;
}

// The same six 4-byte extras the packed and full records carry; packed versions expect them in the
// sample unchanged.
ByteBuilder& packedExtras(ByteBuilder& b) {
    for (int i = 0; i < 6; ++i)
        b.u8(static_cast<uint8_t>(i + 1)).u8(0).u8(0).u8(static_cast<uint8_t>(0x80 + i));
    return b;
}

// The expected 84-byte sample of each version's golden record.
std::string golden(uint32_t version) {
    ByteBuilder b = goldenHead();
    switch (version) {
    case 0x10000:
        b.u8(64).u8(32).u8(16).u8(129); // color from (1, 0.5, 0.25)
        b.u32(0);                       // color2
        b.u16(65535).u16(32767);        // normal code of (0, 0, 1)
        b.u16(32767).u16(49151);        // direction code of (0, 1, 0)
        b.i32(0);                       // group
        b.fill(24, 0);                  // no extra colours
        b.i32(0).f32(1e18f).f32(0.0f);  // level, aux, time
        break;
    case 0x20000:
        b.u8(64).u8(32).u8(16).u8(129).u32(0);
        b.u16(65535).u16(32767).u16(32767).u16(49151).i32(0);
        b.u8(64).u8(32).u8(16).u8(129); // (1, 0.5, 0.25)
        b.u8(64).u8(32).u8(16).u8(130); // (2, 1, 0.5)
        b.u8(64).u8(32).u8(16).u8(131); // (4, 2, 1)
        b.fill(12, 0);
        b.i32(0).f32(1e18f).f32(0.0f);
        break;
    case 0x30000:
    case 0x40000:
        b.u8(64).u8(32).u8(16).u8(129).u32(0);
        b.u16(65535).u16(32767).u16(32767).u16(49151).i32(0);
        b.u8(64).u8(32).u8(16).u8(129).u8(64).u8(32).u8(16).u8(130).u8(64).u8(32).u8(16).u8(131);
        b.fill(12, 0);
        b.i32(7).f32(1e18f).f32(0.0f);
        break;
    case 0x50000:
        b.u8(64).u8(32).u8(16).u8(129);
        b.u8(0xA0).u8(64).u8(0).u8(130); // color2 from (-3, 2, 0)
        b.u16(65535).u16(32767).u16(32767).u16(49151).i32(0);
        b.u8(64).u8(32).u8(16).u8(129).u8(64).u8(32).u8(16).u8(130).u8(64).u8(32).u8(16).u8(131);
        b.fill(12, 0);
        b.i32(7).f32(1e18f).f32(0.0f);
        break;
    case 0x60000:
    case 0x70000:
        b.u8(64).u8(32).u8(16).u8(129).u8(0xA0).u8(64).u8(0).u8(130);
        b.u16(65535).u16(32767).u16(32767).u16(49151).i32(0);
        for (int i = 0; i < 6; ++i)
            b.u8(64).u8(32).u8(16).u8(static_cast<uint8_t>(129 + i));
        b.i32(7).f32(2.5f).f32(0.0f);
        break;
    case 0x80000:
    case 0x90000:
        b.u8(0x11).u8(0x22).u8(0x33).u8(0x84).u8(0x44).u8(0x55).u8(0x66).u8(0x85);
        b.u16(65535).u16(32767); // recomputed from the normal
        b.u16(1234).u16(5678);   // bytes 36-39 of the file, unchanged
        b.i32(0);
        packedExtras(b);
        b.i32(7).f32(2.5f).f32(0.0f);
        break;
    case 0xA0000:
        b.u8(0x11).u8(0x22).u8(0x33).u8(0x84).u8(0x44).u8(0x55).u8(0x66).u8(0x85);
        b.u16(65535).u16(32767); // recomputed, not the stored 0x1111 0x2222
        b.u16(1234).u16(5678);
        b.i32(0); // group not taken from the file
        packedExtras(b);
        b.i32(7).f32(2.5f).f32(0.0f); // time not taken from the file
        break;
    case 0xB0000:
        b.u8(0x11).u8(0x22).u8(0x33).u8(0x84).u8(0x44).u8(0x55).u8(0x66).u8(0x85);
        b.u16(0x1111).u16(0x2222).u16(1234).u16(5678);
        b.i32(99);
        packedExtras(b);
        b.i32(7).f32(2.5f).f32(4.0f);
        break;
    }
    // A version with no case adds nothing to the 28-byte head, so it fails here instead of
    // comparing short bytes.
    EXPECT_EQ(b.size(), 84u);
    return b.str();
}

// Float versions come from the table, and 0x80000 and 0x90000 are packed. Every other version,
// including 0xA0000 and 0xB0000, gets the full 84-byte record.
std::string recordOf(uint32_t version, float x) {
    for (const VersionLayout& l : kFloatVersions) {
        if (l.version == version)
            return floatRecord(l, x).str();
    }
    if (version == 0x80000)
        return packedRecord(76, x).str();
    if (version == 0x90000)
        return packedRecord(80, x).str();
    return fullRecord(x).str();
}

// Word k is 0x1000 + k, so a word read back shows which position of the file it came from. The
// size % 4 trailing bytes are 0xEE; for example, a size of 10 gives two words and two stray bytes.
std::string paramBlock(uint32_t size) {
    ByteBuilder b;
    for (uint32_t k = 0; k < size / 4; ++k)
        b.u32(0x1000 + k);
    b.fill(size % 4, 0xEE);
    return b.str();
}

// Header, and the parameter block for the current version.
std::string headerOf(uint32_t version, uint32_t count, uint32_t paramSize = 76) {
    ByteBuilder b;
    b.u32(version).u32(count);
    if (version == 0xB0000)
        b.u32(paramSize).raw(paramBlock(paramSize));
    return b.str();
}

class MapFileRead : public ::testing::Test {
protected:
    std::string write(const std::string& bytes, const std::string& name = "m.qnmap") {
        const std::string path = dir_.file(name);
        qktest::writeFile(path, bytes);
        return path;
    }
    void preload(int n) {
        for (int i = 0; i < n; ++i) {
            const IrradianceSample s = irrtest::numberedSample(i);
            map_->addSample(&s);
        }
    }
    // enumerate with no buffer answers the number of samples held.
    int count() { return map_->enumerate(0, nullptr); }

    qktest::TempDir dir_;
    irrtest::MapPtr map_ = irrtest::newMap();
};

const uint32_t kAllVersions[] = {0x10000, 0x20000, 0x30000, 0x40000, 0x50000, 0x60000,
                                 0x70000, 0x80000, 0x90000, 0xA0000, 0xB0000};

TEST_F(MapFileRead, EveryVersionGivesItsGoldenSample) {
    for (uint32_t v : kAllVersions) {
        SCOPED_TRACE(::testing::Message() << std::hex << v);
        const std::string path =
            write(headerOf(v, 3) + recordOf(v, kPos[0]) + recordOf(v, 10.0f) + recordOf(v, 20.0f));
        ASSERT_EQ(map_->load(path.c_str(), 0, 0.0f), 0);
        const auto all = irrtest::allSamples(*map_);
        ASSERT_EQ(all.size(), 3u);
        // Only the first record is compared whole: its x is kPos[0], the value the golden sample
        // holds.
        EXPECT_EQ(irrtest::bytesOf(all[0]), golden(v));
        // The records follow each other at the version's size.
        EXPECT_EQ(all[1].position[0], 10.0f);
        EXPECT_EQ(all[2].position[0], 20.0f);
        // Skipping the first 4 bytes (x) and matching the rest proves the third record was read at
        // offset 2 × size, not from a shifted place.
        EXPECT_EQ(irrtest::bytesOf(all[2]).substr(4), golden(v).substr(4));
    }
}

TEST_F(MapFileRead, TimeOffsetAppliesToTheCurrentVersionOnly) {
    for (uint32_t v : kAllVersions) {
        SCOPED_TRACE(::testing::Message() << std::hex << v);
        const std::string path = write(headerOf(v, 1) + recordOf(v, 0.0f));
        ASSERT_EQ(map_->load(path.c_str(), 0, 2.5f), 0);
        const auto all = irrtest::allSamples(*map_);
        ASSERT_EQ(all.size(), 1u);
        // Only 0xB0000 stores a time (4.0), so 4.0 + 2.5 = 6.5. Older versions load time 0 and the
        // offset is not added to it.
        EXPECT_EQ(all[0].time, v == 0xB0000 ? 6.5f : 0.0f);
    }
}

TEST_F(MapFileRead, ParameterBlockSizes) {
    struct Case {
        uint32_t n;
        int wordsRead;
    };
    // At most 19 whole words are read: N = 10 reads 2 words and skips 2 bytes, and N = 100 reads
    // 19 and skips the other 24 bytes.
    const Case cases[] = {{0, 0}, {8, 2}, {10, 2}, {76, 19}, {100, 19}};
    const IrradianceMapParams defaults = defaultIrradianceMapParams();
    // File words 0 to 16 fill fields 0 to 16, and words 17 and 18 fill fields 19 and 20. Fields
    // 17, 18 and 21 never come from the file.
    const int fieldOfWord[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const std::string path =
            write(headerOf(0xB0000, 2, c.n) + fullRecord(1.0f).str() + fullRecord(2.0f).str());
        ASSERT_EQ(map_->load(path.c_str(), 0, 0.0f), 0);
        const auto all = irrtest::allSamples(*map_);
        ASSERT_EQ(all.size(), 2u);
        // The records start at 12 + N, whatever N is.
        EXPECT_EQ(all[0].position[0], 1.0f);
        EXPECT_EQ(all[1].position[0], 2.0f);
        EXPECT_EQ(all[1].group, 99);
        uint32_t words[22];
        uint32_t defaultWords[22];
        // The parameter struct is viewed as 22 32-bit words, so each field can be matched to a
        // file word by position.
        std::memcpy(words, map_->getFileParams(), sizeof words);
        std::memcpy(defaultWords, &defaults, sizeof defaultWords);
        for (int k = 0; k < 19; ++k) {
            const int f = fieldOfWord[k];
            EXPECT_EQ(words[f], k < c.wordsRead ? 0x1000u + k : defaultWords[f]) << "word " << k;
        }
        EXPECT_EQ(words[21], defaultWords[21]); // p21 is never in the file
    }
}

TEST_F(MapFileRead, LongParameterBlockNeverReachesTheUnstoredFields) {
    // A block of 88 bytes: words 19 to 21 must not land in the rate scales or p21.
    IrradianceMapParams p = defaultIrradianceMapParams();
    // Working parameters are set before loading, so zeros in the file parameters below cannot have
    // been copied from them.
    map_->setParams(1, &p, 0);
    // 88 bytes are 22 words, three more than the 19 the file parameters take from a block.
    const std::string path = write(headerOf(0xB0000, 0, 88));
    ASSERT_EQ(map_->load(path.c_str(), 0, 0.0f), 0);
    const IrradianceMapParams& f = *map_->getFileParams();
    EXPECT_EQ(f.p21, 0);
    EXPECT_EQ(f.firstRateScale, 0.0f);
    EXPECT_EQ(f.secondRateScale, 0.0f);
    // Words 17 and 18 (0x1011 and 0x1012) land in useGroups and p20, and the block's last three
    // words are skipped.
    EXPECT_EQ(f.useGroups, 0x1000 + 17);
    EXPECT_EQ(f.p20, 0x1000 + 18);
}

TEST_F(MapFileRead, UnknownVersionKeepsTheSamples) {
    // Zero, values just off valid versions, and values above the newest one.
    const uint32_t bad[] = {0, 0x0FFFF, 0x10001, 0xB0001, 0xC0000, 0xFFFFFFFF, 0x00B0};
    const std::string good = write(headerOf(0xB0000, 0, 76), "good.qnmap");
    for (uint32_t v : bad) {
        SCOPED_TRACE(v);
        // File parameters from a good file first: the bad one resets them to the defaults.
        ASSERT_EQ(map_->load(good.c_str(), 0, 0.0f), 0);
        // neighbourCount is word 6 of the block, and its default is 15.
        EXPECT_EQ(map_->getFileParams()->neighbourCount, 0x1006);
        preload(5);
        const std::string path = write(ByteBuilder().u32(v).u32(1).str() + fullRecord().str());
        // The failed load keeps the five preloaded samples, even with the build flag set, while
        // the file parameters fall back to the defaults.
        EXPECT_EQ(map_->load(path.c_str(), 1, 0.0f), -3);
        EXPECT_EQ(count(), 5);
        EXPECT_EQ(map_->getFileParams()->neighbourCount, 15);
        EXPECT_EQ(irrtest::allSamples(*map_)[4].position[0], 4.0f);
    }
}

TEST_F(MapFileRead, TruncatedFilesAnswerReadErrorAndKeepWhatWasRead) {
    struct Case {
        const char* what;
        std::string bytes;
        // -1 covers files that end before a whole version word, which fail before the map is
        // emptied. Past that point, only the complete records read are kept.
        int samplesLeft; // -1: the preloaded samples are still there
    };
    const std::string head = headerOf(0xB0000, 3);
    const std::string rec = fullRecord().str();
    const Case cases[] = {
        {"empty file", "", -1},
        {"inside the version", head.substr(0, 2), -1},
        {"only the version", head.substr(0, 4), 0},
        {"inside the count", head.substr(0, 6), 0},
        {"inside N", head.substr(0, 10), 0},
        {"inside the parameter block", head.substr(0, 12 + 40), 0},
        {"after the parameter block", head, 0},
        {"inside the first record", head + rec.substr(0, 83), 0},
        {"inside the third record", head + rec + rec + rec.substr(0, 42), 2},
        {"old version inside a record",
         headerOf(0x30000, 4) + recordOf(0x30000, 1) + recordOf(0x30000, 2).substr(0, 95), 1},
        {"old version, count only", headerOf(0x60000, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        map_->clear();
        preload(4);
        const std::string path = write(c.bytes);
        EXPECT_EQ(map_->load(path.c_str(), 1, 0.0f), -4);
        EXPECT_EQ(count(), c.samplesLeft < 0 ? 4 : c.samplesLeft);
        if (c.samplesLeft > 0) {
            // No build followed: the radius is still the file's.
            EXPECT_EQ(irrtest::allSamples(*map_)[0].radius, kRadius);
        }
    }
}

TEST_F(MapFileRead, TruncatedParameterBlockKeepsTheWordsRead) {
    // 22 bytes of the block are 5 whole words and 2 bytes of the sixth.
    const std::string path = write(headerOf(0xB0000, 1).substr(0, 12 + 22));
    EXPECT_EQ(map_->load(path.c_str(), 0, 0.0f), -4);
    const IrradianceMapParams& f = *map_->getFileParams();
    uint32_t words[22];
    std::memcpy(words, &f, sizeof words);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(words[k], 0x1000u + k);
    // Word 5 is interpolationSamples; it was not read, so it keeps its default of 20.
    EXPECT_EQ(f.interpolationSamples, 20); // word 5 was cut
}

TEST_F(MapFileRead, HugeCountWithFewRecordsReadsWhatIsThere) {
    // The count is not trusted for sizing anything: two records are there, so two are kept.
    for (uint32_t v : {0xB0000u, 0x50000u}) {
        SCOPED_TRACE(v);
        const std::string path = write(headerOf(v, 0xFFFFFFFFu) + recordOf(v, 1) + recordOf(v, 2));
        EXPECT_EQ(map_->load(path.c_str(), 0, 0.0f), -4);
        EXPECT_EQ(count(), 2);
    }
}

// A count of zero empties the map in both the current and the oldest version, and the load still
// returns 0.
TEST_F(MapFileRead, ZeroSamples) {
    preload(3);
    const std::string path = write(headerOf(0xB0000, 0));
    EXPECT_EQ(map_->load(path.c_str(), 1, 0.0f), 0);
    EXPECT_EQ(count(), 0);
    const std::string old = write(headerOf(0x10000, 0), "old.qnmap");
    preload(3);
    EXPECT_EQ(map_->load(old.c_str(), 1, 0.0f), 0);
    EXPECT_EQ(count(), 0);
}

TEST_F(MapFileRead, ManyOldRecordsAcrossChunksAndBlocks) {
    const int n = 25001;
    // 25001 records of 112 bytes each; the positions show every record kept its place in the file.
    std::string bytes = headerOf(0x50000, n);
    bytes.reserve(bytes.size() + static_cast<size_t>(n) * 112);
    for (int i = 0; i < n; ++i)
        bytes += recordOf(0x50000, static_cast<float>(i));
    const std::string path = write(bytes);
    ASSERT_EQ(map_->load(path.c_str(), 0, 0.0f), 0);
    const auto all = irrtest::allSamples(*map_);
    ASSERT_EQ(all.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(all[static_cast<size_t>(i)].position[0], static_cast<float>(i)) << i;
    // A record deep in the file still converts exactly like the first golden one.
    EXPECT_EQ(irrtest::bytesOf(all[20000]).substr(4), golden(0x50000).substr(4));
}

TEST_F(MapFileRead, ReloadKeepsOnlyTheBlocksItFills) {
    auto blocks = [this] {
        int n = 0;
        // Walks the store's list of blocks; this is the only test that reaches into
        // DefaultIrradianceMap directly.
        auto& store = static_cast<DefaultIrradianceMap*>(map_.get())->samples();
        for (auto* b = store.firstBlock(); b; b = b->nextBlock())
            ++n;
        return n;
    };
    preload(45000);
    // 45000 preloaded samples take three blocks.
    ASSERT_EQ(blocks(), 3);
    const std::string small =
        write(headerOf(0xB0000, 5) + recordOf(0xB0000, 1) + recordOf(0xB0000, 2) +
                  recordOf(0xB0000, 3) + recordOf(0xB0000, 4) + recordOf(0xB0000, 5),
              "small.qnmap");
    ASSERT_EQ(map_->load(small.c_str(), 0, 0.0f), 0);
    // Five records need only one block, so a reload frees the blocks it does not fill.
    EXPECT_EQ(blocks(), 1);
    EXPECT_EQ(irrtest::allSamples(*map_)[4].position[0], 5.0f);
    const std::string cut = write(headerOf(0xB0000, 5), "cut.qnmap");
    EXPECT_EQ(map_->load(cut.c_str(), 0, 0.0f), -4);
    // The header promises 5 records but holds none, so no block is left.
    EXPECT_EQ(blocks(), 0);
    const IrradianceSample s = irrtest::numberedSample(1);
    // The map still takes new samples after being left with no blocks.
    map_->addSample(&s);
    EXPECT_EQ(count(), 1);
}

TEST_F(MapFileRead, BuildAfterLoadGivesRadii) {
    // Five samples of the default mode 3 with 15 neighbours: the first gets sqrt(18 / 5).
    const float xs[5][2] = {{0, 0}, {1, 0}, {0, 2}, {3, 3}, {-1, -1}};
    std::string bytes = headerOf(0xB0000, 5);
    for (const auto& p : xs) {
        Record r = fullRecord();
        // Every record's z, group (offset 44) and level (offset 72) are zeroed; only x and y
        // differ between the samples.
        r.f32x3(0, p[0], p[1], 0).put(44, ByteBuilder().i32(0)).put(72, ByteBuilder().i32(0));
        bytes += r.str();
    }
    const std::string path = write(bytes);
    // Load with build flag 1 recomputes the radii.
    ASSERT_EQ(map_->load(path.c_str(), 1, 0.0f), 0);
    EXPECT_NEAR(irrtest::allSamples(*map_)[0].radius, std::sqrt(18.0f / 5.0f), 1e-5f);
    // Build flag 0 keeps the radius stored in the file.
    ASSERT_EQ(map_->load(path.c_str(), 0, 0.0f), 0);
    EXPECT_EQ(irrtest::allSamples(*map_)[0].radius, kRadius);
}

TEST_F(MapFileRead, NamesThatCannotBeOpened) {
    preload(2);
    // A null name gives -1, while a missing file and a folder give -2; neither touches the two
    // preloaded samples.
    EXPECT_EQ(map_->load(nullptr, 0, 0.0f), -1);
    EXPECT_EQ(map_->load(dir_.file("missing.qnmap").c_str(), 0, 0.0f), -2);
    EXPECT_EQ(map_->load(dir_.path().c_str(), 0, 0.0f), -2); // a folder
    EXPECT_EQ(count(), 2);
}

} // namespace
