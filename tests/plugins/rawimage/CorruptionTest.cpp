// One table of damaged files, each run through every reading path: RIFile::ReadHeader,
// RIFile::ReadAll, the reader's size query and load, and Append + ReadHeader. Each path gives its
// error and the file's bytes are the same afterwards.
#include "RawBytes.h"
#include "RecordingReader.h"
#include "TempDir.h"
#include "plugins/rawimage/BitmapIO_BMP.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

using namespace rawtest;
using qktest::ByteBuilder;

namespace {

// Builds each damaged file from closedFile or unclosed and writes it to its own temporary file. It
// then drives the file through five paths in a fixed order: RIFile Open with ReadHeader then
// ReadAll, the reader's GetImageInfo, its Load, and RIFile Append with ReadHeader. Each Corruption
// row holds the bytes and the value each path must give, and reported turns the reader's error
// report into such a value. The last check compares the file with the bytes first written, so no
// path may change it, the append included.
constexpr int kOk = 0;
constexpr int kGeneric = -1; // the reader's generic input/output error

// A closed file: header, size tag 2 x 1, a colour region, the index of those two.
ByteBuilder closedFile(const std::function<void(Words&)>& indexHeader = nullptr,
                       const std::function<void(Words&, int32_t&)>& firstEntry = nullptr,
                       int64_t indexOffset = 32 + 40 + 64) {
    // Layout: the 32-byte header, the 40-byte size tag at 32, the colour tag at 72 (40 header
    // bytes plus six floats, 64 in all), then the index at 136. The index's size of 40 + 2 * 44 =
    // 128 puts the file's end at 264. indexHeader edits the index's words, firstEntry edits the
    // first entry's words and offset, and indexOffset is the pointer stored in the header.
    ByteBuilder b;
    fileHeader(b, indexOffset);
    const Words size = {0x100, 40, 2, 1, 0, 0, 0, 0, 0, 0};
    const Words colour = {0x102, 64, 1, 0, 0, 2, 1, 0, 0, 0};
    tagHeader(b, size);
    tagHeader(b, colour).f32(0.5f).f32(0.5f).f32(0.5f).f32(1).f32(1).f32(1);
    Words index = {0x107, 40 + 2 * 44, 2, 0, 0, 0, 0, 0, 0, 0};
    if (indexHeader)
        indexHeader(index);
    tagHeader(b, index);
    // The first entry starts as a copy of the size tag's words at offset 32 and the second names
    // the colour tag at 72, so an unedited index matches the tags it lists.
    Words first = size;
    int32_t firstAt = 32;
    if (firstEntry)
        firstEntry(first, firstAt);
    infoTag(b, first, firstAt);
    infoTag(b, colour, 72);
    return b;
}

// An unclosed file whose tags are given.
ByteBuilder unclosed(const std::vector<Words>& tags, size_t payloadOfLast = 0) {
    // The header's index pointer is 0, so readers must find the tags by scanning. payloadOfLast
    // bytes of 0x40 follow the last tag header, and they may be fewer than its size word claims.
    ByteBuilder b;
    fileHeader(b, 0);
    for (const Words& w : tags)
        tagHeader(b, w);
    b.fill(payloadOfLast, 0x40);
    return b;
}

// One row of the table: what names the row in the failure trace, bytes is the whole file, and each
// int is the value its path must give.
struct Corruption {
    const char* what;
    std::string bytes;
    int readHeader; // RIFile::ReadHeader
    int readAll;    // RIFile::ReadAll
    int info;       // the size query: kOk, kGeneric or the error number
    int load;       // the load: likewise
    int append;     // Append + ReadHeader
};

std::vector<Corruption> corruptions() {
    const Words size = {0x100, 40, 2, 1, 0, 0, 0, 0, 0, 0};
    std::vector<Corruption> t;
    // The empty file and the file cut to 31 bytes, one short of the 32-byte header, give the same
    // values as a wrong magic.
    t.push_back({"empty file", "", -2, -1, 13, 13, -2});
    t.push_back({"31 bytes", closedFile().str().substr(0, 31), -2, -1, 13, 13, -2});
    {
        std::string s = closedFile().str();
        s[3] = 'X';
        t.push_back({"wrong magic", s, -2, -1, 13, 13, -2});
    }
    // On the index rows ReadAll and Load still succeed although ReadHeader rejects the index.
    t.push_back(
        {"index past the end", closedFile(nullptr, nullptr, 10000).str(), -5, kOk, 13, kOk, -5});
    // 32 + 40 + 64 + 128 = 264 is the file's own length, so nothing lies at that offset.
    t.push_back({"index at the file's end", closedFile(nullptr, nullptr, 32 + 40 + 64 + 128).str(),
                 -5, kOk, 13, kOk, -5});
    // The offset plus the index's size does not fit in an int64.
    t.push_back({"index offset near the largest int64",
                 closedFile(nullptr, nullptr, 0x7fffffffffffffffLL - 8).str(), -5, kOk, 13, kOk,
                 -5});
    t.push_back(
        {"index offset negative", closedFile(nullptr, nullptr, -32).str(), -5, kOk, 13, kOk, -5});
    t.push_back(
        {"index inside the header", closedFile(nullptr, nullptr, 8).str(), -5, kOk, 13, kOk, -5});
    // Offset 32 holds the size tag, not an index tag.
    t.push_back({"index pointing at a wrong tag", closedFile(nullptr, nullptr, 32).str(), -5, kOk,
                 13, kOk, -5});
    // A count of 3 with the size still 40 + 2 * 44 leaves the third record without bytes.
    t.push_back({"index count larger than its records",
                 closedFile([](Words& w) { w[2] = 3; }).str(), -5, kOk, 13, kOk, -5});
    t.push_back({"index count huge", closedFile([](Words& w) { w[2] = 0x7fffffff; }).str(), -5, kOk,
                 13, kOk, -5});
    t.push_back({"index count negative", closedFile([](Words& w) { w[2] = -1; }).str(), -5, kOk, 13,
                 kOk, -5});
    // Unlike the count rows, a broken index size also makes ReadAll fail and Load report a generic
    // error.
    t.push_back({"index size the smallest int32",
                 closedFile([](Words& w) { w[1] = INT32_MIN; }).str(), -5, -1, 13, kGeneric, -5});
    // Three records need 40 + 3 * 44 = 172 bytes, 44 more than the 128 the file holds from the
    // index on.
    t.push_back({"index size past the end", closedFile([](Words& w) {
                                                w[2] = 3;
                                                w[1] = 40 + 3 * 44;
                                            }).str(),
                 -5, -1, 13, kGeneric, -5});
    // Entry sizes below the 40-byte tag header or far past the file; all three rows share one name
    // in the trace.
    for (int32_t bad : {0, 39, 0x7fffffff}) {
        t.push_back({"index entry size 0, 39 or huge",
                     closedFile(nullptr, [bad](Words& w, int32_t&) { w[1] = bad; }).str(), -5, kOk,
                     13, kOk, -5});
    }
    // The first entry's offset 136 is where the index tag itself lies.
    t.push_back({"index entry past the index",
                 closedFile(nullptr, [](Words&, int32_t& at) { at = 32 + 40 + 64; }).str(), -5, kOk,
                 13, kOk, -5});
    // Offset 0 is inside the 32-byte file header.
    t.push_back({"index entry inside the header",
                 closedFile(nullptr, [](Words&, int32_t& at) { at = 0; }).str(), -5, kOk, 13, kOk,
                 -5});
    // A 0x101 tag after a valid size tag claims 0, 39 or 0x7fffffff bytes; sizes under 40 cannot
    // even hold its header.
    for (int32_t bad : {0, 39, 0x7fffffff}) {
        t.push_back({"tag size 0, 39 or huge",
                     unclosed({size, {0x101, bad, 0, 0, 0, 0, 0, 0, 0, 0}}).str(), -3, -1, 13,
                     kGeneric, -3});
    }
    t.push_back({"tag size negative", unclosed({size, {0x101, -40, 0, 0, 0, 0, 0, 0, 0, 0}}).str(),
                 -3, -1, 13, kGeneric, -3});
    t.push_back({"size tag size 0", unclosed({{0x100, 0, 2, 1, 0, 0, 0, 0, 0, 0}}).str(), -3, -1,
                 13, kGeneric, -3});
    // 20 zero bytes after the size tag are half of a 40-byte tag header.
    t.push_back({"tag header cut at 20 bytes", unclosed({size}).str() + std::string(20, '\0'), -3,
                 -1, 13, kGeneric, -3});
    // The colour tag claims 64 bytes, 24 of them payload, but only 23 follow.
    t.push_back({"payload cut short",
                 unclosed({size, {0x102, 64, 1, 0, 0, 2, 1, 0, 0, 0}}, 23).str(), -3, -1, 13,
                 kGeneric, -3});
    // 65536 x 65536 pixels wrap to 0 in 32 bits; the tag holds 12 bytes.
    t.push_back({"width x height overflowing",
                 unclosed({size, {0x102, 52, 1, 0, 0, 65536, 65536, 0, 0, 0}}, 12).str(), kOk, -1,
                 kOk, kGeneric, kOk});
    // As with the overflow row, the header read and the size query pass and only ReadAll and Load
    // fail.
    t.push_back({"region width negative",
                 unclosed({size, {0x102, 52, 1, 0, 0, -1, -1, 0, 0, 0}}, 12).str(), kOk, -1, kOk,
                 kGeneric, kOk});
    // Two 80-byte records need 40 + 160 bytes, but the tag's size word gives 40 + 80.
    t.push_back({"channel count larger than its records",
                 unclosed({size, {0x106, 40 + 80, 2, 80, 0, 0, 0, 0, 0, 0}}, 80).str(), kOk, -1,
                 kOk, kOk, kOk});
    t.push_back({"channel count negative",
                 unclosed({size, {0x106, 40, -1, 80, 0, 0, 0, 0, 0, 0}}).str(), kOk, -1, kOk, kOk,
                 kOk});
    {
        // The name runs through all 64 bytes; ReadAll ends it at 63 characters.
        ByteBuilder b = unclosed({size, {0x106, 40 + 80, 1, 80, 0, 0, 0, 0, 0, 0}});
        // One 80-byte record: four int32 fields, then 64 name bytes with no zero among them.
        b.i32(0).i32(2).i32(1).i32(0).fill(64, 'N');
        t.push_back({"64-byte name without terminator", b.str(), kOk, kOk, kOk, kOk, kOk});
    }
    // Without a size tag, or with one of 0 x 1 or 65536 x 1, ReadHeader and ReadAll pass while the
    // size query and Load both give 13.
    t.push_back({"no size tag", unclosed({{0x101, 40, 0, 0, 0, 0, 0, 0, 0, 0}}).str(), kOk, kOk, 13,
                 13, kOk});
    t.push_back({"size 0 x 1", unclosed({{0x100, 40, 0, 1, 0, 0, 0, 0, 0, 0}}).str(), kOk, kOk, 13,
                 13, kOk});
    t.push_back({"size 65536 x 1", unclosed({{0x100, 40, 65536, 1, 0, 0, 0, 0, 0, 0}}).str(), kOk,
                 kOk, 13, 13, kOk});
    // Valid, but more than the host's memory.
    t.push_back({"size 65535 x 65535",
                 unclosed({{0x100, 40, 65535, 65535, 0, 0, 0, 0, 0, 0}}).str(), kOk, kOk, kOk, 3,
                 kOk});
    return t;
}

// Turns one call's result into a table value. If the error count still equals before, the call
// must have returned BMMRES_SUCCESS and kOk is given. Otherwise exactly one report must have been
// added and the call must have returned BMMRES_ERRORTAKENCARE, and the report's generic flag or
// number is given. The caller must therefore read before ahead of the call.
int reported(const BitmapIO& reader, int before, BMMRES result) {
    const ImageIOErrorReport& r = reader.LastImageIOError();
    if (r.count == before) {
        EXPECT_EQ(result, BMMRES_SUCCESS);
        return kOk;
    }
    EXPECT_EQ(r.count, before + 1);
    EXPECT_EQ(result, BMMRES_ERRORTAKENCARE);
    return r.generic ? kGeneric : r.number;
}

TEST(RawImageCorruption, EveryPathGivesItsErrorAndChangesNothing) {
    qktest::TempDir dir;
    const std::vector<Corruption> table = corruptions();
    // Every row gets its own file, c0.qnimg, c1.qnimg and so on, so bytes a row leaves behind
    // never reach the next row.
    for (size_t i = 0; i < table.size(); ++i) {
        const Corruption& c = table[i];
        SCOPED_TRACE(c.what);
        const std::string name =
            dir.file(std::string("c").append(std::to_string(i)).append(".qnimg"));
        qktest::writeFile(name, c.bytes);
        {
            RIFile file;
            // ASSERT returns from the whole test, so a file that cannot be opened ends all
            // remaining rows.
            ASSERT_TRUE(file.Open(name.c_str()).isEmpty());
            EXPECT_EQ(file.ReadHeader(), c.readHeader);
            RecordingReader recorder;
            EXPECT_EQ(file.ReadAll(&recorder), c.readAll);
            // On any row, a recorded channel call must be the one with the name cut to 63
            // characters, so damaged channel tags must record none.
            for (const std::string& call : recorder.calls) {
                if (call.rfind("channel", 0) == 0) {
                    EXPECT_EQ(call, "channel 0 2 1 '" + std::string(63, 'N') + "'");
                }
            }
            file.Close();
        }
        BitmapIO_BMP reader;
        BitmapInfo info;
        info.SetName(name.c_str());
        // A fresh reader has no reports yet, so 0 is the count before GetImageInfo.
        EXPECT_EQ(reported(reader, 0, reader.GetImageInfo(&info)), c.info);
        BitmapManager manager;
        BMMRES status = 99;
        // GetImageInfo may have added a report, so Load is measured from the count after it.
        const int before = reader.LastImageIOError().count;
        BitmapStorage* storage = reader.Load(&info, &manager, &status);
        EXPECT_EQ(reported(reader, before, status), c.load);
        // Load must return storage exactly when it reports no error.
        EXPECT_EQ(storage != nullptr, c.load == kOk);
        if (storage)
            storage->DeleteThis();
        {
            RIFile file;
            ASSERT_TRUE(file.Append(name.c_str()).isEmpty());
            EXPECT_EQ(file.ReadHeader(), c.append);
            // A failed append writes no index at Close.
            if (c.append != kOk) {
                EXPECT_TRUE(file.Close().isEmpty());
            }
        }
        // Compared after every path has run, the Append block's close on leaving scope included.
        EXPECT_EQ(qktest::readFile(name), c.bytes);
    }
}

} // namespace
