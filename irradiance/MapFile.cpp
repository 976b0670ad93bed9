/*
 * Reads and writes irradiance map files: a little-endian version word and sample count, then for
 * the current version a sized parameter block and raw 84-byte records, and for older versions
 * records of other sizes that are converted field by field. Loading resets the file parameters,
 * clears the map only once the version is known, and streams records in chunks straight into the
 * sample store's blocks under the map's lock, so a short read or a memory failure leaves the
 * samples read so far in place. Saving writes the working parameters and every block's used
 * records through a replacement file that is committed only after all writes succeed.
 */
#include "irradiance/MapFile.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/PFileStream.h"
#include "irradiance/DefaultIrradianceMap.h"
#include "irradiance/DirectionCode.h"
#include "irradiance/MapFileSystem.h"
#include "platform/os/File.h"
#include "platform/os/LastError.h"

static_assert(std::endian::native == std::endian::little,
              "records are read and written in the machine's byte order");

namespace {

const int kSampleSize = static_cast<int>(sizeof(IrradianceSample));
// Current-version records read per chunk, straight into the block: small enough that the
// time offset is added while the chunk is still in cache (under 1 MB), large enough to keep
// system calls and lock holds rare.
const int kDirectRecords = 8192;
// Old-version records converted per chunk; the staging buffer does not depend on the count.
const int kStagedRecords = 4096;

// Field index of each word of the parameter block.
const int kParamField[kIrradianceParamWords] = {0,  1,  2,  3,  4,  5,  6,  7,  8, 9,
                                                10, 11, 12, 13, 14, 15, 16, 19, 20};

// Reads until length bytes are there, the stream ends or fails; answers the bytes read.
int64_t readFully(PStream& in, void* buffer, int64_t length) {
    auto* p = static_cast<unsigned char*>(buffer);
    int64_t total = 0;
    while (total < length) {
        // Each read is capped at 2^30 bytes so the length fits the stream's int count; a longer
        // request loops.
        const int64_t chunk = std::min<int64_t>(length - total, 1 << 30);
        int done = 0;
        const int rc = in.read(p + total, static_cast<int>(chunk), &done);
        if (done > 0)
            total += done;
        // A failed or empty read ends the loop, so the caller finds the shortfall by comparing the
        // total with the length.
        if (rc != 0 || done <= 0)
            break;
    }
    return total;
}

bool readU32(PStream& in, uint32_t* value) {
    unsigned char b[4];
    if (readFully(in, b, 4) != 4)
        return false;
    std::memcpy(value, b, 4);
    return true;
}

// Holds the map's exclusive lock (when multi-threaded) and the sample store's section for one
// chunk of adds.
class ChunkHold {
public:
    // The map's exclusive lock is taken before the store's section and released after it, so adds
    // from other threads cannot interleave with one chunk.
    explicit ChunkHold(DefaultIrradianceMap& map) : map_(map) {
        if (map_.multiThreaded())
            map_.lock().lockExclusive(0);
        map_.samples().lock();
    }
    ~ChunkHold() {
        map_.samples().unlock();
        if (map_.multiThreaded())
            map_.lock().unlockExclusive(0);
    }
    ChunkHold(const ChunkHold&) = delete;
    ChunkHold& operator=(const ChunkHold&) = delete;

private:
    DefaultIrradianceMap& map_;
};

// Where an old version keeps each field (-1: not in the record).
struct OldLayout {
    uint32_t version;
    int size;
    int color;     // 3 x f32, packed to RGBE
    int color2;    // 3 x f32, packed to RGBE
    int direction; // 3 x f32, coded
    int extra[6];  // 3 x f32 each, packed to RGBE
    int level;     // i32
    int aux;       // f32
};

// Each row gives a version's record size and byte offsets; for example version 0x20000 has 92-byte
// records with three extra colours at 56, 68 and 80, no second colour, no level and no aux. Fields
// a row marks -1 stay zeroed by convertOld.
const OldLayout kOldLayouts[] = {
    {0x10000, 56, 28, -1, 40, {-1, -1, -1, -1, -1, -1}, -1, -1},
    {0x20000, 92, 28, -1, 40, {56, 68, 80, -1, -1, -1}, -1, -1},
    {0x30000, 96, 28, -1, 40, {56, 68, 80, -1, -1, -1}, 92, -1},
    {0x40000, 100, 28, -1, 40, {56, 68, 80, -1, -1, -1}, 92, -1},
    {0x50000, 112, 28, 40, 52, {68, 80, 92, -1, -1, -1}, 104, -1},
    {0x60000, 148, 28, 40, 52, {68, 80, 92, 104, 116, 128}, 140, 144},
    {0x70000, 148, 28, 40, 52, {68, 80, 92, 104, 116, 128}, 140, 144},
};

const OldLayout* oldLayout(uint32_t version) {
    for (const OldLayout& l : kOldLayouts) {
        if (l.version == version)
            return &l;
    }
    return nullptr;
}

float f32At(const unsigned char* r, int offset) {
    float v;
    std::memcpy(&v, r + offset, 4);
    return v;
}

RGBEColor rgbeAt(const unsigned char* r, int offset) {
    return packRGBE(f32At(r, offset), f32At(r, offset + 4), f32At(r, offset + 8));
}

// Position, normal with its code and radius: the same in every version.
void convertCommon(const unsigned char* r, IrradianceSample& s) {
    // The normal code is always recomputed from the normal, whatever the file held.
    std::memcpy(s.position, r, 12);
    std::memcpy(s.normal, r + 12, 12);
    encodeDirection(s.normal, s.normalCode);
    std::memcpy(&s.radius, r + 24, 4);
}

void convertOld(const OldLayout& l, const unsigned char* r, IrradianceSample& s) {
    // Zeroing first leaves group, level, the second colour, absent extra colours and time at 0 for
    // versions that lack them.
    std::memset(&s, 0, sizeof s);
    convertCommon(r, s);
    s.color = rgbeAt(r, l.color);
    if (l.color2 >= 0)
        s.color2 = rgbeAt(r, l.color2);
    const float direction[3] = {f32At(r, l.direction), f32At(r, l.direction + 4),
                                f32At(r, l.direction + 8)};
    encodeDirection(direction, s.directionCode);
    for (int i = 0; i < 6; ++i) {
        if (l.extra[i] >= 0)
            s.extraColors[i] = rgbeAt(r, l.extra[i]);
    }
    if (l.level >= 0)
        std::memcpy(&s.level, r + l.level, 4);
    s.aux = l.aux >= 0 ? f32At(r, l.aux) : 1e18f;
}

// Versions 0x80000 and 0x90000: colours and the direction code already packed.
void convertPacked(const unsigned char* r, IrradianceSample& s) {
    // Bytes 40 to 43 of the record are not read, so group stays 0; an 80-byte record's last four
    // bytes are skipped as well.
    std::memset(&s, 0, sizeof s);
    convertCommon(r, s);
    std::memcpy(&s.color, r + 28, 4);
    std::memcpy(&s.color2, r + 32, 4);
    std::memcpy(s.directionCode, r + 36, 4);
    std::memcpy(s.extraColors, r + 44, 24);
    std::memcpy(&s.level, r + 68, 4);
    std::memcpy(&s.aux, r + 72, 4);
}

// Version 0xA0000: the current layout, but the normal code is computed afresh and neither the
// group nor the time is taken from the file.
void convertA(const unsigned char* r, IrradianceSample& s) {
    std::memcpy(&s, r, sizeof s);
    encodeDirection(s.normal, s.normalCode);
    s.group = 0;
    s.time = 0.0f;
}

// The file ended before all `count` records: says where, and answers the read error.
int recordsCutShort(DefaultIrradianceMap& map, uint64_t count, uint64_t whole, int64_t partBytes,
                    int size) {
    char text[160];
    // A partial record means the file stopped inside one: with count 2 and 100 bytes read, whole
    // is 1 and partBytes 16, giving record 2 of 2 truncated 16 bytes into its 84.
    if (partBytes > 0)
        std::snprintf(text, sizeof text,
                      "record %llu of %llu is truncated: the file ends %lld bytes into its %d",
                      static_cast<unsigned long long>(whole + 1),
                      static_cast<unsigned long long>(count), static_cast<long long>(partBytes),
                      size);
    else
        std::snprintf(
            text, sizeof text, "the sample count %llu is beyond the records: the file holds %llu",
            static_cast<unsigned long long>(count), static_cast<unsigned long long>(whole));
    map.setFailureReason(text);
    return kIrradianceReadError;
}

int headerCutShort(DefaultIrradianceMap& map, const char* field) {
    map.setFailureReason(std::string("the file ends before its ") + field);
    return kIrradianceReadError;
}

// Current version: records go straight from the file into the store's blocks.
int readCurrentRecords(DefaultIrradianceMap& map, PStream& in, uint32_t count, float timeOffset) {
    // The loop stops at the first short read, so samples committed before it stay in the map.
    auto& samples = map.samples();
    uint64_t remaining = count;
    while (remaining > 0) {
        ChunkHold hold(map);
        int room = 0;
        IrradianceSample* dst = samples.freeRoom(&room);
        // The chunk is bounded by the sample count still to read, the free room in the current
        // block and kDirectRecords, so a chunk never spans two blocks.
        const int want = static_cast<int>(std::min<uint64_t>(
            {remaining, static_cast<uint64_t>(room), static_cast<uint64_t>(kDirectRecords)}));
        const int64_t got = readFully(in, dst, static_cast<int64_t>(want) * kSampleSize);
        // Only whole records are committed; trailing bytes of a partial record remain in free room
        // and are overwritten by the next add.
        const int whole = static_cast<int>(got / kSampleSize);
        for (int i = 0; i < whole; ++i)
            dst[i].time += timeOffset;
        samples.commit(whole);
        remaining -= static_cast<uint64_t>(whole);
        if (whole < want)
            return recordsCutShort(map, count, count - remaining, got % kSampleSize, kSampleSize);
    }
    return kIrradianceNoError;
}

// Older versions: a chunk of records into a staging buffer, then converted into the blocks.
int readOldRecords(DefaultIrradianceMap& map, PStream& in, uint32_t version, uint32_t count) {
    const int size = irradianceRecordSize(version);
    const OldLayout* layout = oldLayout(version);
    // The staging buffer holds at most kStagedRecords records, and none when count is 0, in which
    // case the loop never runs.
    const uint64_t stage = std::min<uint64_t>(count, kStagedRecords);
    std::vector<unsigned char> buffer(static_cast<size_t>(stage) * static_cast<size_t>(size));
    auto& samples = map.samples();
    uint64_t remaining = count;
    while (remaining > 0) {
        const int want = static_cast<int>(std::min<uint64_t>(remaining, stage));
        const int64_t got = readFully(in, buffer.data(), static_cast<int64_t>(want) * size);
        const int whole = static_cast<int>(got / size);
        int done = 0;
        // A staged chunk may span several blocks: each pass takes the room left in the current
        // block under its own hold. Old versions receive no time offset, so their times stay as
        // converted.
        while (done < whole) {
            ChunkHold hold(map);
            int room = 0;
            IrradianceSample* dst = samples.freeRoom(&room);
            const int n = std::min(room, whole - done);
            for (int i = 0; i < n; ++i) {
                const unsigned char* r = buffer.data() + static_cast<size_t>(done + i) * size;
                // Versions without a layout row are 0x80000 onward; 0xA0000 has its own converter
                // and the rest use the packed layout.
                if (layout)
                    convertOld(*layout, r, dst[i]);
                else if (version == 0xA0000)
                    convertA(r, dst[i]);
                else
                    convertPacked(r, dst[i]);
            }
            samples.commit(n);
            done += n;
        }
        remaining -= static_cast<uint64_t>(whole);
        if (whole < want)
            return recordsCutShort(map, count, count - remaining, got % size, size);
    }
    return kIrradianceNoError;
}

// The parameter block carries no rate scales, so the file parameters return to the defaults with
// the two derived scales kept; any word a short block leaves unread keeps its default.
void keepRateScales(IrradianceMapParams& params) {
    const float first = params.firstRateScale;
    const float second = params.secondRateScale;
    params = defaultIrradianceMapParams();
    params.firstRateScale = first;
    params.secondRateScale = second;
}

// Writes all bytes; false (with the system's last error) when fewer went out.
bool writeAll(os::File& out, const void* data, size_t length) {
    uint32_t done = 0;
    // A partial write counts as failure even when the call itself reports success.
    return out.write(data, static_cast<uint32_t>(length), &done) && done == length;
}

void paramBlockBytes(const IrradianceMapParams& params, unsigned char* block) {
    // Each block word is copied from the field kParamField names, which skips fields 17 and 18,
    // the rate scales setParams derives.
    const auto* fields = reinterpret_cast<const unsigned char*>(&params);
    for (int k = 0; k < kIrradianceParamWords; ++k)
        std::memcpy(block + 4 * k, fields + 4 * kParamField[k], 4);
}

} // namespace

int irradianceRecordSize(uint32_t version) {
    switch (version) {
    case 0x10000:
        return 56;
    case 0x20000:
        return 92;
    case 0x30000:
        return 96;
    case 0x40000:
        return 100;
    case 0x50000:
        return 112;
    case 0x60000:
    case 0x70000:
        return 148;
    case 0x80000:
        return 76;
    case 0x90000:
        return 80;
    case 0xA0000:
    case 0xB0000:
        return 84;
    default:
        return 0;
    }
}

int readIrradianceParamBlock(IrradianceMapParams& params, PStream& in, uint32_t size) {
    // Only whole words up to the known count are read: a size of 40 reads fields 0 to 9, and a
    // size that is not a multiple of 4 drops its remainder.
    const uint32_t words = std::min<uint32_t>(size / 4, kIrradianceParamWords);
    unsigned char block[kIrradianceParamBlockSize];
    const int64_t got = readFully(in, block, 4 * static_cast<int64_t>(words));
    const int whole = static_cast<int>(got / 4);
    auto* fields = reinterpret_cast<unsigned char*>(&params);
    for (int k = 0; k < whole; ++k)
        std::memcpy(fields + 4 * kParamField[k], block + 4 * k, 4);
    // -1 marks a block that ended early; the words read before that point are already stored.
    return whole == static_cast<int>(words) ? 0 : -1;
}

int writeIrradianceParamBlock(const IrradianceMapParams& params, PStream& out, int* bytesDone) {
    unsigned char block[kIrradianceParamBlockSize];
    paramBlockBytes(params, block);
    int done = 0;
    const int rc = out.write(block, kIrradianceParamBlockSize, &done);
    if (bytesDone)
        *bytesDone = done;
    // Success needs both a zero return and every byte of the block written; bytesDone reports how
    // many went out either way.
    return rc == 0 && done == kIrradianceParamBlockSize ? 0 : -1;
}

namespace {
int readRecords(DefaultIrradianceMap& map, PStream& in, uint32_t version, float timeOffset);
}

int readIrradianceMapFile(DefaultIrradianceMap& map, PStream& in, int buildAfterLoad,
                          float timeOffset) {
    // The file parameters and failure reason are reset before anything is read, so a failed load
    // still leaves getFileParams() at the defaults.
    keepRateScales(map.fileParams());
    map.setFailureReason("");
    uint32_t version = 0;
    if (!readU32(in, &version))
        return headerCutShort(map, "version number");
    // An unknown version is rejected before clearForRefill, so the map keeps its previous samples
    // in that case.
    if (irradianceRecordSize(version) == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "unknown version 0x%X: not an irradiance map file",
                      version);
        map.setFailureReason(text);
        return kIrradianceFormatError;
    }
    map.clearForRefill();
    try {
        const int result = readRecords(map, in, version, timeOffset);
        // Unused tail blocks are freed on success, on a read error and after a memory failure, so
        // a partial load holds no spare room.
        map.samples().freeUnusedTail();
        if (result != kIrradianceNoError)
            return result;
        if (buildAfterLoad)
            map.build(kIrradianceBuildAll);
    } catch (const std::bad_alloc& failure) {
        // Samples added before std::bad_alloc stay; the count in the reason is the number kept.
        map.samples().freeUnusedTail();
        map.setFailureReason(outOfMemoryReason(failure, map.samples().count()));
        return kIrradianceOutOfMemory;
    }
    return kIrradianceNoError;
}

namespace {

int readRecords(DefaultIrradianceMap& map, PStream& in, uint32_t version, float timeOffset) {
    uint32_t count = 0;
    if (!readU32(in, &count))
        return headerCutShort(map, "sample count");
    // Only the current version has a parameter block; the header before it is 12 bytes, which is
    // why the records start at 12 plus the block size.
    if (version == kIrradianceMapFileVersion) {
        uint32_t blockSize = 0;
        if (!readU32(in, &blockSize))
            return headerCutShort(map, "parameter block size");
        // Its result is ignored: a short block also leaves too few bytes for the records, and that
        // read reports the error.
        readIrradianceParamBlock(map.fileParams(), in, blockSize);
        // Blocks longer than the known words are skipped; a seek failure shows up as a short
        // read of the records.
        const uint64_t start = 12 + static_cast<uint64_t>(blockSize);
        // The 64-bit offset is passed as low and high 32-bit halves.
        in.seekFromStart(static_cast<uint32_t>(start), static_cast<int32_t>(start >> 32));
        return readCurrentRecords(map, in, count, timeOffset);
    }
    return readOldRecords(map, in, version, count);
}

} // namespace

int writeIrradianceMapFile(DefaultIrradianceMap& map, const char* fileName) {
    map.setFailureReason("");
    if (!fileName) {
        map.setFailureReason("no file name");
        return kIrradianceEmptyFileName;
    }
    // Every return before commit() leaves the existing file untouched, as save() requires.
    MapFileReplacement replacement;
    if (!replacement.begin(fileName)) {
        map.setFailureReason(replacement.reason());
        return kIrradianceOpenError;
    }
    os::File& out = replacement.file();
    const auto fail = [&map](const char* what) {
        map.setFailureReason(std::string(what) + ": " + systemErrorText(os::getLastError()));
        return kIrradianceWriteError;
    };

    auto& samples = map.samples();
    // The header with N, the parameter block's size, in place: the block is written whole.
    const uint32_t header[3] = {kIrradianceMapFileVersion, static_cast<uint32_t>(samples.count()),
                                static_cast<uint32_t>(kIrradianceParamBlockSize)};
    unsigned char block[kIrradianceParamBlockSize];
    // The working parameters are written, not the file parameters that load() filled.
    paramBlockBytes(*map.getParams(), block);
    if (!writeAll(out, header, sizeof header) || !writeAll(out, block, sizeof block))
        return fail("cannot write the header");
    // Records are written exactly as stored, one contiguous write per block of used samples, in
    // store order.
    for (auto* b = samples.firstBlock(); b; b = b->nextBlock()) {
        if (b->used > 0 &&
            !writeAll(out, b->items(), static_cast<size_t>(b->used) * sizeof(IrradianceSample)))
            return fail("cannot write the samples");
    }
    if (out.size() <= 0)
        return fail("the written file is empty");
    if (!replacement.commit()) {
        map.setFailureReason(replacement.reason());
        return kIrradianceWriteError;
    }
    return kIrradianceNoError;
}

int DefaultIrradianceMap::load(const char* fileName, int buildAfterLoad, float timeOffset) {
    if (!fileName) {
        setFailureReason("no file name");
        return kIrradianceEmptyFileName;
    }
    PFileStream in;
    // The file is opened for reading with read sharing only; a nonzero code is turned into the
    // failure text.
    const int opened = in.openFile(fileName, os::GENERIC_READ, os::FILE_SHARE_READ, 0);
    if (opened != 0) {
        setFailureReason(openFailureText(fileName, static_cast<uint32_t>(opened)));
        return kIrradianceOpenError;
    }
    const int result = readIrradianceMapFile(*this, in, buildAfterLoad, timeOffset);
    // The stream is closed whatever the read's result, and that result is returned unchanged.
    in.close();
    return result;
}

int DefaultIrradianceMap::save(const char* fileName) {
    return writeIrradianceMapFile(*this, fileName);
}
