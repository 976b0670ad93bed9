// RIFile's writers: the bytes they produce, their messages, and how they fail.
#include "RawBytes.h"
#include "RecordingReader.h"
#include "TempDir.h"
#include "TestStreams.h"
#include "plugins/rawimage/RIFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace rawtest;
using qktest::ByteBuilder;

namespace {

// The smallest closed file: header, one size tag (4, 2), the index.
std::string knownAnswer() {
    // The index offset 72 is the 32-byte file header plus the 40-byte size tag. The 0x107 index
    // tag gives size 84: its own 40-byte header plus one 44-byte record of ten words and an
    // offset. That record points back at offset 32, so the file is 32 + 40 + 40 + 44 = 156 bytes.
    ByteBuilder b;
    fileHeader(b, 72);
    tagHeader(b, {0x100, 40, 4, 2, 0, 0, 0, 0, 0, 0});
    tagHeader(b, {0x107, 84, 1, 0, 0, 0, 0, 0, 0, 0});
    infoTag(b, {0x100, 40, 4, 2, 0, 0, 0, 0, 0, 0}, 32);
    return b.str();
}

TEST(RIFileWrite, SizeTagAndCloseMakeTheKnownFile) {
    qktest::TempDir dir;
    const std::string name = dir.file("known.qnimg");
    RIFile file;
    EXPECT_TRUE(file.Create(name.c_str()).isEmpty());
    EXPECT_TRUE(file.isWriting());
    EXPECT_TRUE(file.WriteHeader().isEmpty());
    // WTSize(4, 2) lands as words 2 and 3 of the 0x100 tag, and that tag counts as one directory
    // entry until Close writes the index.
    EXPECT_TRUE(file.WTSize(4, 2).isEmpty());
    EXPECT_EQ(file.GetNumTags(), 1);
    EXPECT_TRUE(file.Close().isEmpty());
    // Close empties the directory after writing it out as the index, so the same object can be
    // created again, as the second half does.
    EXPECT_EQ(file.GetNumTags(), 0);
    const std::string bytes = qktest::readFile(name);
    EXPECT_EQ(bytes.size(), 156u);
    EXPECT_EQ(bytes, knownAnswer());

    // The same RIFile is reused on a caller-supplied stream with a null name; the bytes must equal
    // the file version, and Close must close that stream too.
    MemStream memory;
    EXPECT_TRUE(file.Create(nullptr, &memory).isEmpty());
    file.WriteHeader();
    file.WTSize(4, 2);
    EXPECT_TRUE(file.Close().isEmpty());
    EXPECT_EQ(memory.bytes(), knownAnswer());
    EXPECT_FALSE(memory.isOpen());
}

TEST(RIFileWrite, CreateEmptiesAnExistingFile) {
    qktest::TempDir dir;
    const std::string name = dir.file("old.qnimg");
    // The 1000 old bytes outnumber the 156 written, so the exact match shows Create truncates the
    // file rather than writing over its start.
    qktest::writeFile(name, std::string(1000, 'x'));
    RIFile file;
    ASSERT_TRUE(file.Create(name.c_str()).isEmpty());
    file.WriteHeader();
    file.WTSize(4, 2);
    file.Close();
    EXPECT_EQ(qktest::readFile(name), knownAnswer());
}

// One row per data type given to WTChan: the tag it should produce and the bytes per pixel it
// copies from the buffer.
struct RegionCase {
    int32_t dataType;
    int32_t tag; // 0: nothing written
    int pixelSize;
};

class RIFileRegion : public ::testing::TestWithParam<RegionCase> {};

// Every data type writes its region tag with the payload as given, and reads back unchanged
// through the directory and through ReadAll.
TEST_P(RIFileRegion, RoundTrip) {
    const RegionCase c = GetParam();
    const int width = 3, height = 2;
    // 12 bytes per pixel is the largest pixelSize in the table, so every row reads its payload
    // from inside this buffer.
    std::vector<unsigned char> data(static_cast<size_t>(width * height * 12));
    // Bytes follow i * 7 + 1, so the first eight are 1, 8, 15, 22, 29, 36, 43, 50, as the region
    // line below expects.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + 1);

    MemStream memory;
    RIFile file;
    file.Create(nullptr, &memory);
    file.WriteHeader();
    // The arguments reappear in the tag header in this order: 126 as word 2, 10 and 20 as words 3
    // and 4, width and height as words 5 and 6, 7 and 8 as words 7 and 8, and channel 5 as word 9.
    // Types 0 and 6 still report success.
    EXPECT_TRUE(
        file.WTChan(data.data(), 5, 126, c.dataType, 10, 20, width, height, 7, 8).isEmpty());
    EXPECT_EQ(file.errorCode(), 0);
    file.Close();

    const std::string& bytes = memory.bytes();
    if (c.tag == 0) {
        // Header and an empty index only.
        EXPECT_EQ(bytes.size(), 32u + 40u);
        return;
    }
    // For type 3, for example, 3 × 2 pixels × 8 bytes gives 48 payload bytes, a 0x103 tag of size
    // 88 and an index offset of 32 + 40 + 48 = 120.
    const int payload = width * height * c.pixelSize;
    ByteBuilder expected;
    fileHeader(expected, 32 + 40 + payload);
    tagHeader(expected, {c.tag, 40 + payload, 126, 10, 20, width, height, 7, 8, 5});
    expected.raw(data.data(), static_cast<size_t>(payload));
    tagHeader(expected, {0x107, 84, 1, 0, 0, 0, 0, 0, 0, 0});
    // The index record repeats the region tag's ten words and adds its offset, 32, right after the
    // file header.
    infoTag(expected, {c.tag, 40 + payload, 126, 10, 20, width, height, 7, 8, 5}, 32);
    EXPECT_EQ(bytes, expected.str());

    MemStream input(bytes);
    RIFile reader;
    reader.Open(nullptr, &input);
    EXPECT_FALSE(reader.isWriting());
    // ReadHeader answers 0 on success and fills the directory from the index, so the count and
    // lookups below see the written tag.
    ASSERT_EQ(reader.ReadHeader(), 0);
    ASSERT_EQ(reader.GetNumTags(), 1);
    // The second argument picks the occurrence; 0 asks for the first tag with this id, found at
    // directory position 0.
    EXPECT_EQ(reader.FindTag(c.tag, 0), 0);
    EXPECT_EQ(reader.GetTagDataSize(0), payload);
    std::vector<unsigned char> back(static_cast<size_t>(payload));
    EXPECT_EQ(reader.ReadTagData(0, back.data()), 0);
    EXPECT_EQ(0, std::memcmp(back.data(), data.data(), back.size()));

    RecordingReader recorder;
    EXPECT_EQ(reader.ReadAll(&recorder), 0);
    // Of the three calls, the test checks the region line and the index tag line, where 263 is
    // 0x107 with size 84.
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[1],
              "region " + std::to_string(payload) + " c5 10 20 3 2 7 8 [1,8,15,22,29,36,43,50]");
    EXPECT_EQ(recorder.calls[2], "tag 263 84");
}

// Types 2 and 5 both write 0x102 at 12 bytes a pixel, 1 writes 0x104 and 4 writes 0x105 at 4
// bytes, 3 writes 0x103 at 8; 0 and 6 write nothing.
INSTANTIATE_TEST_SUITE_P(DataTypes, RIFileRegion,
                         ::testing::Values(RegionCase{1, 0x104, 4}, RegionCase{2, 0x102, 12},
                                           RegionCase{3, 0x103, 8}, RegionCase{4, 0x105, 4},
                                           RegionCase{5, 0x102, 12}, RegionCase{0, 0, 0},
                                           RegionCase{6, 0, 0}));

TEST(RIFileWrite, RegionWritesChannelsWithDataFromTheLast) {
    float color[2 * 3] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    float depth[2] = {7.0f, 8.0f};
    int32_t ids[2] = {11, 12};
    // Z has no data and type 9 produces no tag, so only RGB, Z2 and ID become tags.
    const RIRegionChannel channels[] = {
        {2, 1, 0, "RGB", color}, {1, 4, 0, "Z", nullptr}, {1, 8, 0, "Z2", depth},
        {4, 16, 0, "ID", ids},   {9, 32, 0, "odd", ids},
    };
    // 4 and 5 come back as words 3 and 4 of every tag, and 70 and 80 as words 7 and 8; the region
    // is two pixels wide and one high.
    const RIRegion region = {4, 5, 2, 1, 5, channels};
    MemStream memory;
    RIFile file;
    file.Create(nullptr, &memory);
    file.WriteHeader();
    ASSERT_TRUE(file.WTRegion(&region, 70, 80).isEmpty());
    ASSERT_EQ(file.GetNumTags(), 3);
    // Each row is {tag, word 2, word 9}. Tags come out from the last channel to the first; word 2
    // carries the channel's id and word 9 its position in the list, from 3 for ID down to 0 for
    // RGB.
    const int32_t expected[3][3] = {{0x105, 16, 3}, {0x104, 8, 2}, {0x102, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        const INFOTAG* tag = file.GetTag(i);
        EXPECT_EQ(tag->w[0], expected[i][0]);
        EXPECT_EQ(tag->w[2], expected[i][1]);
        EXPECT_EQ(tag->w[9], expected[i][2]);
        EXPECT_EQ(tag->w[3], 4);
        EXPECT_EQ(tag->w[4], 5);
        EXPECT_EQ(tag->w[7], 70);
        EXPECT_EQ(tag->w[8], 80);
    }
    // The ID and Z2 tags each hold 2 pixels × 4 bytes after a 40-byte header, 48 bytes, so the
    // offsets step by 48 from the end of the file header.
    EXPECT_EQ(file.GetTag(0)->offset, 32);
    EXPECT_EQ(file.GetTag(1)->offset, 32 + 48);
    EXPECT_EQ(file.GetTag(2)->offset, 32 + 48 + 48);
}

TEST(RIFileWrite, BothChannelListWritersWriteTheSameTag) {
    // 70 characters, more than the 63 a name field keeps.
    const std::string longName(70, 'n');
    const RIChannelListEntry list[] = {
        {2, 1, 9, "RGB color"}, {1, 4, 0, nullptr}, {3, 126, -1, longName.c_str()}};
    const RIChannelList channelList = {3, list};
    const RIRegionChannel regionChannels[] = {{2, 1, 9, "RGB color", nullptr},
                                              {1, 4, 0, nullptr, nullptr},
                                              {3, 126, -1, longName.c_str(), nullptr}};
    const RIRegion region = {0, 0, 1, 1, 3, regionChannels};

    ByteBuilder tag;
    // The channel tag's size is its header plus three 80-byte records; word 2 is the record count
    // and word 3 the record size.
    tagHeader(tag, {0x106, 40 + 240, 3, 80, 0, 0, 0, 0, 0, 0});
    channelRecord(tag, 0, 2, 1, 9, "RGB color");
    // A null name is written as an empty, zero-padded field. The long name is cut to 63
    // characters, leaving the last byte of the 64-byte field zero.
    channelRecord(tag, 1, 1, 4, 0, "");
    channelRecord(tag, 2, 3, 126, -1, longName.substr(0, 63));

    MemStream memory;
    RIFile file;
    file.Create(nullptr, &memory);
    file.WriteHeader();
    EXPECT_TRUE(file.WTChannelInfo(&channelList).isEmpty());
    EXPECT_TRUE(file.WTChannelInfo(&region).isEmpty());
    EXPECT_EQ(file.errorCode(), 0);
    file.Close();
    const std::string& bytes = memory.bytes();
    // The 32-byte header, two 280-byte channel tags, then the index: a 40-byte header and one
    // 44-byte record per tag.
    ASSERT_EQ(bytes.size(), 32u + 2 * 280 + 40 + 2 * 44);
    EXPECT_EQ(bytes.substr(32, 280), tag.str());
    EXPECT_EQ(bytes.substr(32 + 280, 280), tag.str());

    MemStream input(bytes);
    RIFile reader;
    reader.Open(nullptr, &input);
    ASSERT_EQ(reader.ReadHeader(), 0);
    EXPECT_EQ(reader.GetNumTags(), 2);
    // Both tags share id 0x106, so occurrences 0 and 1 find positions 0 and 1.
    EXPECT_EQ(reader.FindTag(0x106, 0), 0);
    EXPECT_EQ(reader.FindTag(0x106, 1), 1);
    RecordingReader recorder;
    EXPECT_EQ(reader.ReadAll(&recorder), 0);
    // Reading gives the null name back as '' and the long one as its 63-character prefix.
    EXPECT_EQ(recorder.calls[3], "channel 1 1 4 ''");
    EXPECT_EQ(recorder.calls[4], "channel 2 3 126 '" + longName.substr(0, 63) + "'");
}

// One writer check: a label for the trace, a function that prepares the RIFile and calls the
// writer, and the exact chain text it must produce.
struct MessageCase {
    const char* name;
    ErrorMessageChain (*run)(RIFile&, PStream*);
    const char* text;
};

// A region with no channels; WTChannelInfo accepts it, as the error-code test below shows.
const RIRegion kNoChannels = {0, 0, 1, 1, 0, nullptr};
const float kPixel[3] = {1, 2, 3};

// The messages of the writers' own checks, verbatim, each with code -1.
const MessageCase kMessages[] = {
    {"header without stream", [](RIFile& f, PStream*) { return f.WriteHeader(); },
     "[RIFile::WriteHeader] No file stream"},
    {"tag header without stream", [](RIFile& f, PStream*) { return f.WriteTagHeader(0x101, 0); },
     "[RIFile::WriteTagHeader] No file stream"},
    {"size without stream", [](RIFile& f, PStream*) { return f.WTSize(1, 1); },
     "[RIFile::WriteTagHeader] No file stream"},
    {"3 floats without stream",
     [](RIFile& f, PStream*) { return f.WT3Float(kPixel, 1, 0, 0, 1, 1, 0, 0, 0); },
     "[RIFile::WT3Float] No file stream"},
    {"2 floats without data",
     [](RIFile& f, PStream* s) {
         // Create comes first so the stream check passes and the null buffer is what fails.
         // Entries without Create run on an RIFile that was never opened.
         f.Create(nullptr, s);
         return f.WT2Float(nullptr, 1, 0, 0, 1, 1, 0, 0, 0);
     },
     "[RIFile::WT2Float] No data buffer."},
    {"float without data",
     [](RIFile& f, PStream* s) {
         f.Create(nullptr, s);
         return f.WTFloat(nullptr, 1, 0, 0, 1, 1, 0, 0, 0);
     },
     "[RIFile::WTFloat] No data buffer."},
    {"int without stream",
     [](RIFile& f, PStream*) { return f.WTInt(kPixel, 1, 0, 0, 1, 1, 0, 0, 0); },
     "[RIFile::WTInt] No file stream"},
    {"channel without data",
     [](RIFile& f, PStream* s) {
         f.Create(nullptr, s);
         return f.WTChan(nullptr, 0, 1, 2, 0, 0, 1, 1, 0, 0);
     },
     "[RIFile::WTChan] No buffer channel."},
    {"channel list without stream",
     [](RIFile& f, PStream*) {
         return f.WTChannelInfo(static_cast<const RIChannelList*>(nullptr));
     },
     "[RIFile::WTChannelInfo] No file stream"},
    {"no channel list",
     [](RIFile& f, PStream* s) {
         f.Create(nullptr, s);
         return f.WTChannelInfo(static_cast<const RIChannelList*>(nullptr));
     },
     "[RIFile::WTChannelInfo] No channel list."},
    {"no region data",
     [](RIFile& f, PStream* s) {
         f.Create(nullptr, s);
         return f.WTChannelInfo(static_cast<const RIRegion*>(nullptr));
     },
     "[RIFile::WTChannelInfo] No region data."},
    {"region without data", [](RIFile& f, PStream*) { return f.WTRegion(nullptr, 0, 0); },
     "[RIFile::WTRegion] No region data."},
    {"close without stream", [](RIFile& f, PStream*) { return f.Close(); },
     "[RIFile::Close] No file stream.\n"},
    {"negative region",
     [](RIFile& f, PStream* s) {
         f.Create(nullptr, s);
         // WriteTagHeader's size check rejects a negative width and height, and WT3Float wraps
         // that message under its own.
         return f.WT3Float(kPixel, 1, 0, 0, -1, -1, 0, 0, 0);
     },
     "[RIFile::WT3Float] Error writing tag header.\n[RIFile::WriteTagHeader] Invalid tag size."},
    {"region too large for a tag",
     [](RIFile& f, PStream* s) {
         f.Create(nullptr, s);
         // 65536 × 65536 pixels need a payload far beyond what a 32-bit size word can hold.
         return f.WTInt(kPixel, 1, 0, 0, 65536, 65536, 0, 0, 0);
     },
     "[RIFile::WTInt] Error writing tag header.\n[RIFile::WriteTagHeader] Invalid tag size."},
};

TEST(RIFileWrite, MessagesOfTheOwnChecks) {
    for (const MessageCase& c : kMessages) {
        SCOPED_TRACE(c.name);
        MemStream memory;
        RIFile file;
        ErrorMessageChain result = c.run(file, &memory);
        EXPECT_EQ(text(result), c.text);
        // The code of the chain's first, outermost entry.
        EXPECT_EQ(result.getCode(0), -1);
        // Even entries that called Create leave the stream empty: none calls WriteHeader, and each
        // check fails before a byte is written.
        EXPECT_EQ(memory.bytes(), "") << "nothing is written";
        EXPECT_EQ(file.GetNumTags(), 0);
    }
}

// errorCode follows only the newest call. A failed WT3Float sets -1 and a successful one resets it
// to 0, and WTChannelInfo behaves the same way.
TEST(RIFileWrite, RegionWritersKeepTheCodeOfTheirNewestError) {
    MemStream memory;
    RIFile file;
    file.Create(nullptr, &memory);
    file.WT3Float(nullptr, 1, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(file.errorCode(), -1);
    file.WT3Float(kPixel, 1, 0, 0, 1, 1, 0, 0, 0);
    EXPECT_EQ(file.errorCode(), 0);
    file.WTChannelInfo(static_cast<const RIRegion*>(nullptr));
    EXPECT_EQ(file.errorCode(), -1);
    file.WTChannelInfo(&kNoChannels);
    EXPECT_EQ(file.errorCode(), 0);
}

TEST(RIFileWrite, OpenErrorsNameTheFileAndTheSystemCode) {
    qktest::TempDir dir;
    // The directory "none" does not exist, so Create fails with a system error code.
    const std::string missing = dir.file("none/x.qnimg");
    const std::string absent = dir.file("absent.qnimg");
    RIFile file;
    ErrorMessageChain created = file.Create(missing.c_str());
    ASSERT_FALSE(created.isEmpty());
    const int code = file.errorCode();
    EXPECT_NE(code, 0);
    // That code is both errorCode() and the code of the chain's first entry, and the message shows
    // it in parentheses after the quoted name.
    EXPECT_EQ(created.getCode(0), code);
    EXPECT_EQ(text(created), "[RIFile::Create] Error creating file \"" + missing + "\" (" +
                                 std::to_string(code) + ")");
    // Nothing was opened: the writers refuse and Close writes nothing.
    EXPECT_TRUE(file.Close().isEmpty());

    ErrorMessageChain opened = file.Open(absent.c_str());
    EXPECT_EQ(file.errorCode(), 2);
    EXPECT_EQ(text(opened), "[RIFile::Open] Error creating file \"" + absent + "\" (2)");
    EXPECT_EQ(file.ReadHeader(), -1) << "the stream is not open";
    ErrorMessageChain appended = file.Append(absent.c_str());
    EXPECT_EQ(text(appended), "[RIFile::Append] Error creating file \"" + absent + "\" (2)");
    // A failed Append leaves no file behind.
    EXPECT_FALSE(qktest::fileExists(absent));
}

// A file with every kind of tag, written through a stream that fails at the k-th write; each
// write of the sequence is a row. Close always leaves a file that reads back.
struct WriteFault {
    // The 1-based number of the write call that fails, counted over the whole of writeSample.
    int k;
    const char* step; // the operation that fails
    const char* text;
    int tagsIndexed; // tags in the index after Close; -1: the file is not readable
};

// writeSample makes ten writes: the file header, the size tag, the region tag header and data, the
// channel-list header, one per channel record, then Close's index header, records and index
// offset. A fault before the index leaves the tags completed before the failing one. A fault in
// the file header or the index leaves nothing readable.
const WriteFault kWriteFaults[] = {
    {1, "header", "[RIFile::WriteHeader] Error writing to stream.", -1},
    {2, "size", "[RIFile::WriteTagHeader] Error writing to stream.", 0},
    {3, "region header",
     "[RIFile::WT3Float] Error writing tag header.\n[RIFile::WriteTagHeader] Error writing to "
     "stream.",
     1},
    {4, "region data", "[RIFile::WT3Float] Error writing data buffer.", 1},
    {5, "channels header",
     "[RIFile::WTChannelInfo] Error writing tag header.\n[RIFile::WriteTagHeader] Error writing "
     "to stream.",
     2},
    {6, "channel 0", "[RIFile::WTChannelInfo] Error writing channel 0", 2},
    {7, "channel 1", "[RIFile::WTChannelInfo] Error writing channel 1", 2},
    {8, "index header", "[RIFile::WriteTagHeader] Error writing to stream.", -1},
    {9, "index records", "[RIFile::Close] Error writing info tags buffer.", -1},
    {10, "index offset", "[RIFile::Close] Error writing info tags offset.", -1},
};

std::string writeSample(RIFile& file, PStream* stream, std::string* failure) {
    const float pixels[2 * 3] = {0.25f, 0.5f, 1.0f, 0, 0, 0};
    const RIChannelListEntry list[] = {{2, 1, 0, "RGB"}, {1, 2, 0, "Alpha"}};
    const RIChannelList channels = {2, list};
    // Only the first failure is kept. Later steps still run, so Close is reached in every row, and
    // its own result counts only when nothing failed before.
    auto step = [&](ErrorMessageChain result) {
        if (!result.isEmpty() && failure->empty())
            *failure = text(result);
    };
    // Create's result goes unchecked; any trouble surfaces through the writers' steps.
    file.Create(nullptr, stream);
    step(file.WriteHeader());
    step(file.WTSize(2, 1));
    step(file.WT3Float(pixels, 1, 0, 0, 2, 1, 0, 0, 0));
    step(file.WTChannelInfo(&channels));
    step(file.Close());
    return *failure;
}

TEST(RIFileWrite, FailingAndShortWritesAreErrors) {
    // A failing write and a short write must be reported the same way.
    for (Fault fault : {Fault::Fail, Fault::Short}) {
        for (const WriteFault& c : kWriteFaults) {
            SCOPED_TRACE(std::string(c.step) + (fault == Fault::Fail ? " fails" : " is short"));
            // The stream starts empty and injects the fault into its c.k-th write. struck()
            // confirms the fault was reached, so a row cannot pass with fewer writes than counted.
            FaultyStream stream("", Op::Write, c.k, fault);
            RIFile file;
            std::string failure;
            writeSample(file, &stream, &failure);
            EXPECT_TRUE(stream.struck());
            EXPECT_EQ(failure, c.text);
            EXPECT_FALSE(stream.isOpen()) << "Close closes the stream in every case";
            if (c.tagsIndexed < 0)
                continue;
            // The file reads back through its index, without the tag that failed.
            MemStream input(stream.bytes());
            RIFile reader;
            reader.Open(nullptr, &input);
            ASSERT_EQ(reader.ReadHeader(), 0);
            EXPECT_EQ(reader.GetNumTags(), c.tagsIndexed);
            RecordingReader recorder;
            EXPECT_EQ(reader.ReadAll(&recorder), 0) << "the file ends with its index";
        }
    }
}

// The region form of the channel list: header 1, tag header 2, then one write a record.
TEST(RIFileWrite, FailingRecordOfTheRegionChannelList) {
    // The channels carry no data; only the channel-info tag is written.
    const RIRegionChannel channels[] = {{2, 1, 0, "RGB", nullptr}, {1, 2, 0, "Alpha", nullptr}};
    const RIRegion region = {0, 0, 1, 1, 2, channels};
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        // Writes 1 and 2 are the file header and the tag header, so 3 + channel cuts that
        // channel's record.
        FaultyStream stream("", Op::Write, 3 + channel, Fault::Short);
        RIFile file;
        file.Create(nullptr, &stream);
        file.WriteHeader();
        ErrorMessageChain result = file.WTChannelInfo(&region);
        EXPECT_EQ(text(result), "[RIFile::WTChannelInfo] Error writing info for channel " +
                                    std::to_string(channel) + ".");
        EXPECT_EQ(file.errorCode(), -1);
        // The cut tag is left out: the file holds the header and an empty index.
        EXPECT_TRUE(file.Close().isEmpty());
        // Only the header and an index header with no records remain.
        EXPECT_EQ(stream.bytes().size(), 32u + 40);
        // Byte 12 follows the four magic bytes and two 32-bit words of the file header and holds
        // the index offset. Here that is 32, so the index took the place of the cut tag.
        EXPECT_EQ(int64At(stream.bytes(), 12), 32);
    }
}

TEST(RIFileWrite, SeekAndCloseFailuresOfClose) {
    {
        // Close's seek for the index offset is the stream's first seek, so failing it affects only
        // Close.
        FaultyStream stream("", Op::Seek, 1, Fault::Fail);
        RIFile file;
        std::string failure;
        EXPECT_EQ(writeSample(file, &stream, &failure),
                  "[RIFile::Close] Error seeking for info tags offset.");
    }
    {
        // The stream's first close fails, and Close reports it.
        FaultyStream stream("", Op::Close, 1, Fault::Fail);
        RIFile file;
        std::string failure;
        EXPECT_EQ(writeSample(file, &stream, &failure), "[RIFile::Close] Error closing stream.");
    }
    {
        // The second position query falls in the WT3Float tag header and is reported as that
        // header's write error.
        FaultyStream stream("", Op::Tell, 2, Fault::Fail);
        RIFile file;
        std::string failure;
        EXPECT_EQ(writeSample(file, &stream, &failure),
                  "[RIFile::WT3Float] Error writing tag header.\n[RIFile::WriteTagHeader] Error "
                  "writing to stream.");
    }
}

TEST(RIFileWrite, FailedRegionClosesTheFileWithoutThatTag) {
    const float a[3] = {1, 1, 1}, b[3] = {0.5f, 0.5f, 0.5f};
    const RIRegionChannel channels[] = {{2, 1, 0, "RGB", a}, {2, 2, 0, "Alpha", b}};
    const RIRegion region = {0, 0, 1, 1, 2, channels};
    // Writes: 1 header, 2 size, 3 alpha header, 4 alpha data, 5 colour header, 6 colour data.
    FaultyStream stream("", Op::Write, 6, Fault::Short);
    RIFile file;
    file.Create(nullptr, &stream);
    file.WriteHeader();
    file.WTSize(1, 1);
    // When the channel buffer fails, WTRegion writes the index of the tags finished so far and
    // closes the stream itself. The directory is then empty, and a later Close only reports the
    // absent stream.
    ErrorMessageChain result = file.WTRegion(&region, 0, 0);
    EXPECT_EQ(text(result), "[RIFile::WTRegion] Error writing channel buffer.\n[RIFile::WT3Float] "
                            "Error writing data buffer.");
    // Entry 1, the nested WT3Float message, also carries code -1.
    EXPECT_EQ(result.getCode(1), -1);
    EXPECT_EQ(file.errorCode(), -1);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_EQ(file.GetNumTags(), 0);
    EXPECT_EQ(text(file.Close()), "[RIFile::Close] No file stream.\n");

    // Header, size, alpha region (52 bytes), then the index of those two: the cut colour tag is
    // gone.
    const std::string& bytes = stream.bytes();
    // 52 is the alpha tag: a 40-byte header plus one pixel of three 4-byte floats, for 252 bytes
    // in all.
    ASSERT_EQ(bytes.size(), 32u + 40 + 52 + 40 + 2 * 44);
    // The index starts at 124, right after the alpha tag.
    EXPECT_EQ(int64At(bytes, 12), 32 + 40 + 52);
    EXPECT_EQ(wordAt(bytes, 32 + 40 + 52), 0x107);
    // Word 2 of the index tag is its record count: the size and alpha tags.
    EXPECT_EQ(wordAt(bytes, 32 + 40 + 52 + 8), 2);
}

} // namespace
