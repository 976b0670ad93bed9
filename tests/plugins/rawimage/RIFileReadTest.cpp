// RIFile's readers: the directory from the index or from a scan, Append, the queries and ReadAll.
#include "RawBytes.h"
#include "RecordingReader.h"
#include "TempDir.h"
#include "TestStreams.h"
#include "common/PFileStream.h"
#include "plugins/rawimage/RIFile.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rawtest;
using qktest::ByteBuilder;

namespace {

// Header without index, then a size tag, three region tags and a tag of the writer's.
std::string unclosedFile() {
    // Tests RIFile against byte strings built by hand or written by RIFile itself, held in
    // MemStream, FaultyStream or temporary files. FaultyStream fails or shortens the k-th
    // operation of one kind, so each fault case counts the seeks, reads, writes or truncates
    // RIFile makes before the one meant to fail. The append tests follow one order of calls:
    // Append, then ReadHeader, which cuts off the old index, then new tags, then Close, which
    // writes a single index after them.
    ByteBuilder b;
    fileHeader(b, 0);
    // The tags lie at 32, 72, 136, 184 and 232, and the file ends at 272; each tag's second word
    // is its whole size, header plus payload.
    tagHeader(b, {0x100, 40, 2, 1, 0, 0, 0, 0, 0, 0});
    tagHeader(b, {0x102, 40 + 24, 1, 0, 0, 2, 1, 0, 0, 0}).fill(24, 0x11);
    tagHeader(b, {0x104, 40 + 8, 4, 0, 0, 2, 1, 0, 0, 1}).fill(8, 0x22);
    tagHeader(b, {0x105, 40 + 8, 16, 0, 0, 2, 1, 0, 0, 2}).fill(8, 0x33);
    tagHeader(b, {0x101, 40, 7, 8, 9, 0, 0, 0, 0, 0});
    return b.str();
}

// Where the scan must find each tag of unclosedFile.
const int32_t kUnclosedOffsets[] = {32, 72, 136, 184, 232};

TEST(RIFileRead, UnclosedFileIsRecoveredByScanning) {
    MemStream stream(unclosedFile());
    RIFile file;
    ASSERT_TRUE(file.Open(nullptr, &stream).isEmpty());
    int32_t mask = -1;
    ASSERT_EQ(file.ReadHeader(&mask), 0);
    // The scan ORs in the third word of the region tags, 1, 4 and 16. The size tag's 2 and the
    // 0x101 tag's 7 are left out.
    EXPECT_EQ(mask, 1 | 4 | 16);
    ASSERT_EQ(file.GetNumTags(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(file.GetTag(i)->offset, kUnclosedOffsets[i]);
    // w holds a tag's words as read; here it is the 0x101 tag's fifth word.
    EXPECT_EQ(file.GetTag(4)->w[4], 9);
    std::vector<unsigned char> data(24);
    // Tag 1's payload is its size of 64 less the 40-byte header: 24 bytes of 0x11.
    ASSERT_EQ(file.ReadTagData(1, data.data()), 0);
    EXPECT_EQ(data[23], 0x11);
    EXPECT_EQ(stream.bytes(), unclosedFile()) << "reading changes nothing";
}

TEST(RIFileRead, IndexLeavesTheMaskAlone) {
    MemStream stream;
    RIFile writer;
    writer.Create(nullptr, &stream);
    writer.WriteHeader();
    const float pixel[3] = {1, 1, 1};
    writer.WT3Float(pixel, 8, 0, 0, 1, 1, 0, 0, 0);
    writer.Close();
    MemStream input(stream.bytes());
    RIFile file;
    file.Open(nullptr, &input);
    // A closed file's index fills the directory without touching mask, which only the scan sets.
    int32_t mask = 12345;
    ASSERT_EQ(file.ReadHeader(&mask), 0);
    EXPECT_EQ(mask, 12345);
    // WTSize was never called, so the region is the only tag.
    EXPECT_EQ(file.GetNumTags(), 1);
}

// One query run on the directory of unclosedFile, whose tags are the size tag at 0, regions at 1
// to 3, and the 0x101 tag at 4.
struct QueryCase {
    const char* what;
    int (*query)(RIFile&);
    int expected;
};

// FindTag gives the first index at or after start that has the type. FindNextRegion gives the next
// region tag after the one given. Both give -1 for a start outside 0..4 or when nothing matches.
// GetTagDataSize is the size word less 40, or -1 out of range. ReadTagData needs a buffer only
// when the tag has payload.
const QueryCase kQueries[] = {
    {"FindTag size from 0", [](RIFile& f) { return f.FindTag(0x100, 0); }, 0},
    {"FindTag region from 1", [](RIFile& f) { return f.FindTag(0x104, 1); }, 2},
    {"FindTag region past it", [](RIFile& f) { return f.FindTag(0x104, 3); }, -1},
    {"FindTag missing type", [](RIFile& f) { return f.FindTag(0x106, 0); }, -1},
    {"FindTag negative start", [](RIFile& f) { return f.FindTag(0x100, -1); }, -1},
    {"FindTag start at count", [](RIFile& f) { return f.FindTag(0x101, 5); }, -1},
    {"FindTag last", [](RIFile& f) { return f.FindTag(0x101, 4); }, 4},
    {"FindNextRegion of the size", [](RIFile& f) { return f.FindNextRegion(0); }, 1},
    {"FindNextRegion of a region", [](RIFile& f) { return f.FindNextRegion(2); }, 3},
    {"FindNextRegion of the last region", [](RIFile& f) { return f.FindNextRegion(3); }, -1},
    {"FindNextRegion of the last", [](RIFile& f) { return f.FindNextRegion(4); }, -1},
    {"FindNextRegion negative", [](RIFile& f) { return f.FindNextRegion(-1); }, -1},
    {"FindNextRegion past the end", [](RIFile& f) { return f.FindNextRegion(5); }, -1},
    {"GetTagDataSize", [](RIFile& f) { return f.GetTagDataSize(1); }, 24},
    {"GetTagDataSize no payload", [](RIFile& f) { return f.GetTagDataSize(0); }, 0},
    {"GetTagDataSize out of range", [](RIFile& f) { return f.GetTagDataSize(5); }, -1},
    {"GetTagDataSize negative", [](RIFile& f) { return f.GetTagDataSize(-1); }, -1},
    {"GetTag out of range", [](RIFile& f) { return f.GetTag(5) ? 1 : 0; }, 0},
    {"GetTag negative", [](RIFile& f) { return f.GetTag(-1) ? 1 : 0; }, 0},
    {"ReadTagData out of range", [](RIFile& f) { return f.ReadTagData(7, nullptr); }, -1},
    {"ReadTagData without buffer", [](RIFile& f) { return f.ReadTagData(1, nullptr); }, -1},
    {"ReadTagData empty payload", [](RIFile& f) { return f.ReadTagData(0, nullptr); }, 0},
};

TEST(RIFileRead, DirectoryQueries) {
    MemStream stream(unclosedFile());
    RIFile file;
    file.Open(nullptr, &stream);
    ASSERT_EQ(file.ReadHeader(), 0);
    for (const QueryCase& c : kQueries)
        EXPECT_EQ(c.query(file), c.expected) << c.what;
}

TEST(RIFileRead, ReadTagDataReportsSeekAndReadFailures) {
    unsigned char buffer[24];
    {
        // Seeks: 1 header, then one a tag of the scan (5), then the data.
        FaultyStream stream(unclosedFile(), Op::Seek, 7, Fault::Fail);
        RIFile file;
        file.Open(nullptr, &stream);
        ASSERT_EQ(file.ReadHeader(), 0);
        // The 7th seek is the one to tag 1's data.
        EXPECT_EQ(file.ReadTagData(1, buffer), rawimage::TAG_DATA_SEEK);
    }
    for (Fault fault : {Fault::Fail, Fault::Short}) {
        // Reads: 1 header, six of the scan (the last finds the end), then the data.
        FaultyStream stream(unclosedFile(), Op::Read, 8, fault);
        RIFile file;
        file.Open(nullptr, &stream);
        ASSERT_EQ(file.ReadHeader(), 0);
        // A failed and a short data read both give TAG_DATA_READ.
        EXPECT_EQ(file.ReadTagData(1, buffer), rawimage::TAG_DATA_READ);
        EXPECT_TRUE(stream.struck());
    }
    // A file never opened has no tags, so tag 0 is out of range.
    RIFile closed;
    EXPECT_EQ(closed.ReadTagData(0, buffer), rawimage::TAG_DATA_OUT_OF_RANGE);
}

TEST(RIFileRead, ReadHeaderReturnsTheStreamsOwnCodes) {
    RIFile none;
    EXPECT_EQ(none.ReadHeader(), rawimage::HEADER_NO_STREAM) << "no stream";
    {
        // The first seek and the first read both belong to the header; a failure in either gives
        // 112.
        FaultyStream stream(unclosedFile(), Op::Seek, 1, Fault::Fail);
        RIFile file;
        file.Open(nullptr, &stream);
        EXPECT_EQ(file.ReadHeader(), 112);
    }
    {
        FaultyStream stream(unclosedFile(), Op::Read, 1, Fault::Fail);
        RIFile file;
        file.Open(nullptr, &stream);
        EXPECT_EQ(file.ReadHeader(), 112);
    }
    {
        // A short header read is a bad header, never a magic check on stale bytes.
        FaultyStream stream(unclosedFile(), Op::Read, 1, Fault::Short);
        RIFile file;
        file.Open(nullptr, &stream);
        EXPECT_EQ(file.ReadHeader(), rawimage::HEADER_BAD_MAGIC);
    }
    {
        // The scan's seek to the second tag fails.
        FaultyStream stream(unclosedFile(), Op::Seek, 2, Fault::Fail);
        RIFile file;
        file.Open(nullptr, &stream);
        EXPECT_EQ(file.ReadHeader(), rawimage::HEADER_SCAN_SEEK);
    }
}

// Writes a closed file of two tags through RIFile.
std::string closedFile() {
    // The index lands at 32 + 40 + 64 = 136: the header, the size tag, and a region tag of 40
    // bytes plus six floats.
    MemStream stream;
    RIFile file;
    file.Create(nullptr, &stream);
    file.WriteHeader();
    file.WTSize(2, 1);
    const float pixels[6] = {0, 0, 0, 1, 1, 1};
    file.WT3Float(pixels, 1, 0, 0, 2, 1, 0, 0, 0);
    file.Close();
    return stream.bytes();
}

// Counts calls that begin with prefix; rfind at position 0 matches only at the start.
int count(const std::vector<std::string>& calls, const std::string& prefix) {
    int n = 0;
    for (const std::string& c : calls)
        n += c.rfind(prefix, 0) == 0;
    return n;
}

TEST(RIFileRead, AppendContinuesAfterTheLastTagWithASingleIndex) {
    qktest::TempDir dir;
    const std::string name = dir.file("append.qnimg");
    const std::string before = closedFile();
    qktest::writeFile(name, before);
    // The header's int64 at byte 12 is the index offset.
    const int64_t oldIndex = int64At(before, 12);
    ASSERT_EQ(oldIndex, 32 + 40 + 64);

    RIFile file;
    ASSERT_TRUE(file.Append(name.c_str()).isEmpty());
    EXPECT_TRUE(file.isWriting());
    ASSERT_EQ(file.ReadHeader(), 0);
    EXPECT_EQ(file.GetNumTags(), 2);
    // Cut at the old index, and the header no longer points at it: a crash here leaves a file
    // that reads by scanning.
    const std::string cut = qktest::readFile(name);
    EXPECT_EQ(static_cast<int64_t>(cut.size()), oldIndex);
    EXPECT_EQ(int64At(cut, 12), 0);
    {
        RIFile reader;
        reader.Open(name.c_str());
        EXPECT_EQ(reader.ReadHeader(), 0);
        EXPECT_EQ(reader.GetNumTags(), 2);
    }

    // The new 40-byte tag goes where the index was, so the new index sits at 136 + 40 = 176.
    EXPECT_TRUE(file.WTTag101(1, 2, 3).isEmpty());
    EXPECT_TRUE(file.Close().isEmpty());

    const std::string after = qktest::readFile(name);
    // Bytes 0 to 12 and the old tags must be unchanged.
    EXPECT_EQ(after.substr(0, 12), before.substr(0, 12));
    EXPECT_EQ(after.substr(32, oldIndex - 32), before.substr(32, oldIndex - 32));
    EXPECT_EQ(int64At(after, 12), oldIndex + 40);
    RIFile reader;
    reader.Open(name.c_str());
    ASSERT_EQ(reader.ReadHeader(), 0);
    ASSERT_EQ(reader.GetNumTags(), 3);
    EXPECT_EQ(reader.GetTag(2)->w[0], 0x101);
    EXPECT_EQ(reader.GetTag(2)->w[1], 40);
    EXPECT_EQ(reader.GetTag(2)->w[2], 1);
    EXPECT_EQ(reader.GetTag(2)->w[3], 2);
    EXPECT_EQ(reader.GetTag(2)->w[4], 3);
    EXPECT_EQ(reader.GetTag(2)->offset, oldIndex);
    RecordingReader recorder;
    EXPECT_EQ(reader.ReadAll(&recorder), 0);
    // 263 is 0x107, the index tag: the old index is gone and only the new one remains.
    EXPECT_EQ(count(recorder.calls, "tag 263 "), 1) << "one index";
}

TEST(RIFileRead, AppendToAnUnclosedFileKeepsItsTags) {
    MemStream stream(unclosedFile());
    RIFile file;
    file.Append(nullptr, &stream);
    ASSERT_EQ(file.ReadHeader(), 0);
    // On an unclosed file, ReadHeader finds no index and leaves the bytes as they were.
    EXPECT_EQ(stream.bytes(), unclosedFile());
    file.WTSize(9, 9);
    file.Close();
    MemStream input(stream.bytes());
    RIFile reader;
    reader.Open(nullptr, &input);
    ASSERT_EQ(reader.ReadHeader(), 0);
    ASSERT_EQ(reader.GetNumTags(), 6);
    // 272 is the length of unclosedFile, where the new size tag starts.
    EXPECT_EQ(reader.GetTag(5)->offset, 272);
}

TEST(RIFileRead, AppendThatCannotTruncateLeavesTheIndexInPlace) {
    const std::string before = closedFile();
    // The first truncate fails, so ReadHeader gives 112, loads no tags, and the old index stays in
    // place.
    FaultyStream stream(before, Op::Truncate, 1, Fault::Fail);
    RIFile file;
    file.Append(nullptr, &stream);
    EXPECT_EQ(file.ReadHeader(), 112);
    EXPECT_EQ(file.GetNumTags(), 0);
    EXPECT_EQ(stream.bytes(), before);
}

// Faults of the stream while the index is read (and, when appending, removed): ReadHeader gives
// the stream's code, or -5 for an index read short; nothing is loaded, and the file, also after
// the Close that follows, is as it was.
struct IndexFault {
    const char* what;
    bool append;
    Op op;
    int k;
    Fault fault;
    int expected;
};

// k counts operations of one kind from the Open or Append. For Open, seek 2 goes to the index, and
// reads 2 and 3 take the index header and records. For Append, seek 3 goes to the header's
// pointer, write 1 clears it, and seek 4 returns to the index.
const IndexFault kIndexFaults[] = {
    {"seek to the index", false, Op::Seek, 2, Fault::Fail, 112},
    {"index header read fails", false, Op::Read, 2, Fault::Fail, 112},
    {"index header read short", false, Op::Read, 2, Fault::Short, -5},
    {"index records read fail", false, Op::Read, 3, Fault::Fail, 112},
    {"index records read short", false, Op::Read, 3, Fault::Short, -5},
    {"append: seek to the header's pointer", true, Op::Seek, 3, Fault::Fail, 112},
    {"append: clearing the pointer fails", true, Op::Write, 1, Fault::Fail, 112},
    {"append: clearing the pointer is short", true, Op::Write, 1, Fault::Short, -1},
    {"append: seek back to the index", true, Op::Seek, 4, Fault::Fail, 112},
    {"append: the index read short", true, Op::Read, 3, Fault::Short, -5},
};

TEST(RIFileRead, IndexFaultsLoadNothingAndChangeNothing) {
    const std::string before = closedFile();
    for (const IndexFault& c : kIndexFaults) {
        SCOPED_TRACE(c.what);
        FaultyStream stream(before, c.op, c.k, c.fault);
        RIFile file;
        if (c.append)
            file.Append(nullptr, &stream);
        else
            file.Open(nullptr, &stream);
        EXPECT_EQ(file.ReadHeader(), c.expected);
        // struck shows the fault was reached, so the value checked is the one that fault produces.
        EXPECT_TRUE(stream.struck());
        EXPECT_EQ(file.GetNumTags(), 0);
        // After the failed ReadHeader, Close must succeed and write nothing.
        EXPECT_TRUE(file.Close().isEmpty());
        EXPECT_EQ(stream.bytes(), before);
    }
}

// Close writes no index where an append has not found the end of the tags.
TEST(RIFileRead, CloseAfterAnAppendThatDidNotReadTheHeaderWritesNothing) {
    const std::string before = closedFile();
    {
        MemStream stream(before);
        RIFile file;
        file.Append(nullptr, &stream);
        // Without a ReadHeader, Close still closes the stream and leaves the bytes alone.
        EXPECT_TRUE(file.Close().isEmpty());
        EXPECT_FALSE(stream.isOpen());
        EXPECT_EQ(stream.bytes(), before);
    }
    {
        std::string damaged = before;
        damaged[0] = 'X';
        MemStream stream(damaged);
        RIFile file;
        file.Append(nullptr, &stream);
        EXPECT_EQ(file.ReadHeader(), rawimage::HEADER_BAD_MAGIC);
        EXPECT_TRUE(file.Close().isEmpty());
        EXPECT_EQ(stream.bytes(), damaged);
    }
    {
        // A failed ReadHeader, then a good one: the append goes on.
        FaultyStream stream(before, Op::Read, 1, Fault::Fail);
        RIFile file;
        file.Append(nullptr, &stream);
        // A second ReadHeader after a failed one succeeds, and the append then adds a third tag.
        EXPECT_EQ(file.ReadHeader(), 112);
        ASSERT_EQ(file.ReadHeader(), 0);
        EXPECT_TRUE(file.WTSize(3, 3).isEmpty());
        EXPECT_TRUE(file.Close().isEmpty());
        MemStream input(stream.bytes());
        RIFile reader;
        reader.Open(nullptr, &input);
        ASSERT_EQ(reader.ReadHeader(), 0);
        EXPECT_EQ(reader.GetNumTags(), 3);
    }
}

// The index offset is a full 64-bit position: a file whose index lies past 4 GB.
TEST(RIFileRead, SeeksUseTheFull64BitIndexOffset) {
    qktest::TempDir dir;
    const std::string name = dir.file("sparse.qnimg");
    // 2^32 + 64, an offset beyond 32 bits.
    const int64_t indexAt = (int64_t(1) << 32) + 64;
    {
        ByteBuilder b;
        fileHeader(b, indexAt);
        tagHeader(b, {0x100, 40, 5, 6, 0, 0, 0, 0, 0, 0});
        qktest::writeFile(name, b.str());
        PFileStream out;
        ASSERT_EQ(out.create(name.c_str(), 1), 0);
        ByteBuilder index;
        // A one-entry index of 40 + 44 = 84 bytes, naming the size tag at 32.
        tagHeader(index, {0x107, 84, 1, 0, 0, 0, 0, 0, 0, 0});
        infoTag(index, {0x100, 40, 5, 6, 0, 0, 0, 0, 0, 0}, 32);
        ASSERT_EQ(out.seekFromStart(static_cast<uint32_t>(indexAt), 1), 0);
        int done = 0;
        // The test is skipped when the disk cannot hold the sparse file.
        if (out.write(index.data(), static_cast<int>(index.size()), &done) != 0)
            GTEST_SKIP() << "no room for a sparse file of 4 GB here";
    }
    RIFile file;
    ASSERT_TRUE(file.Open(name.c_str()).isEmpty());
    ASSERT_EQ(file.ReadHeader(), 0);
    ASSERT_EQ(file.GetNumTags(), 1);
    // The entry's words come from the index; the size tag's width is 5.
    EXPECT_EQ(file.GetTag(0)->w[2], 5);
    file.Close();
}

TEST(RIFileRead, ReadAllFeedsEveryTagInOrder) {
    ByteBuilder b;
    fileHeader(b, 0);
    tagHeader(b, {0x100, 40, 640, 480, 0, 0, 0, 0, 0, 0});
    tagHeader(b, {0x106, 40 + 160, 2, 80, 0, 0, 0, 0, 0, 0});
    channelRecord(b, 0, 2, 1, 0, "RGB");
    channelRecord(b, 1, 1, 2, 0, "Alpha");
    // A channel tag with a record size of 64 gives only its tag call, with no count or channel
    // calls.
    tagHeader(b, {0x106, 40 + 80, 1, 64, 0, 0, 0, 0, 0, 0}).fill(80); // other record size
    tagHeader(b, {0x101, 40, 1, 2, 3, 0, 0, 0, 0, 0});
    // Eight payload bytes: 1, 2, then six 9s, as the region call shows.
    tagHeader(b, {0x103, 40 + 8, 5, 1, 2, 1, 1, 3, 4, 6}).u8(1).u8(2).fill(6, 9);
    // An unknown type, 0x555 or 1365, gives only its tag call.
    tagHeader(b, {0x555, 44, 0, 0, 0, 0, 0, 0, 0, 0}).fill(4, 0xEE);
    MemStream stream(b.str());
    RIFile file;
    file.Open(nullptr, &stream);
    RecordingReader recorder;
    ASSERT_EQ(file.ReadAll(&recorder), 0);
    // Every tag first gives "tag <type> <size>" in decimal. Size, 80-byte channel and 0x103 region
    // tags add their own calls; the 0x101 tag adds none.
    const std::vector<std::string> expected = {
        "tag 256 40",          "size 640 480 1.000000",
        "tag 262 200",         "count 2",
        "channel 0 2 1 'RGB'", "channel 1 1 2 'Alpha'",
        "tag 262 120",         "tag 257 40",
        "tag 259 48",          "region 8 c6 1 2 1 1 3 4 [1,2,9,9,9,9,9,9]",
        "tag 1365 44",
    };
    EXPECT_EQ(recorder.calls, expected);

    // A reader that stops at any call makes ReadAll fail.
    for (size_t stop = 1; stop <= expected.size(); ++stop) {
        RecordingReader stopping;
        stopping.stopAt = static_cast<int>(stop);
        EXPECT_EQ(file.ReadAll(&stopping), -1) << "stop at " << stop;
        EXPECT_EQ(stopping.calls.size(), stop);
    }
    // A null reader and a closed file also give -1.
    EXPECT_EQ(file.ReadAll(nullptr), -1);
    file.Close();
    EXPECT_EQ(file.ReadAll(&recorder), -1) << "closed";
}

} // namespace
