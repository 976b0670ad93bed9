/*
 * Drives PayloadArchive through archives built byte by byte with ArchiveBuilder and written into a
 * temporary directory. Loading checks three magic words, then entry tags and sizes, and reports
 * each kind of failure as its own negative code. Lookups match keys byte for byte, and a later
 * duplicate wins. Extraction either returns the whole inflated entry in one zero-padded buffer or
 * hands it to a sink in kStreamChunk pieces. The fixture writes the bytes to a file, loads it and
 * turns an extraction into a string, so a null result and the length it reported show up in plain
 * comparisons; loading with a nonzero mode opens a line-reading action log instead.
 */
#include "installer/engine/payload/PayloadArchive.h"

#include "TempDir.h"
#include "tests/installer/engine/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using qktest::ArchiveBuilder;

class PayloadArchiveTest : public ::testing::Test {
protected:
    // Writes the bytes under the given name in the fixture's temporary directory and returns the
    // path, so every load reads a real file.
    std::string write(const std::string& bytes, const std::string& name = "archive.bin") {
        std::string path = dir.file(name);
        qktest::writeFile(path, bytes);
        return path;
    }
    // Mode 0 loads an archive; offset is where inside the file the archive starts.
    int load(const std::string& bytes, uint32_t offset = 0) {
        return archive.loadPayloadArchive(write(bytes).c_str(), offset, 0);
    }
    std::string extract(const char* key) {
        // 12345 is a sentinel: "<null:12345>" shows extractEntry left the length alone, while
        // "<null:0>" shows it set it to zero.
        uint32_t length = 12345;
        auto data = archive.extractEntry(key, &length);
        if (!data)
            return "<null:" + std::to_string(length) + ">";
        // The returned buffer must hold one NUL past the data, so data[length] is readable and
        // zero.
        EXPECT_EQ(data[length], 0) << "terminating NUL after " << key;
        return std::string(reinterpret_cast<const char*>(data.get()), length);
    }

    qktest::TempDir dir;
    PayloadArchive archive;
};

TEST_F(PayloadArchiveTest, LoadResultCodes) {
    const std::string good = ArchiveBuilder().entry("a", "alpha").end().str();
    // Copies the good archive and overwrites the four bytes at `at` with value, least significant
    // byte first, corrupting exactly one word.
    auto withWord = [&](size_t at, uint32_t value) {
        std::string s = good;
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<char>(value >> (8 * i));
        return s;
    };
    // Built without end(), so it lacks the end entry; the truncation cases cut this one.
    const std::string oneEntry = ArchiveBuilder().entry("a", "alpha").str();
    ArchiveBuilder bigStored;
    // The header claims 0xFFFFFFFF stored bytes while only three follow, so the header offset plus
    // that size cannot fit in 32 bits.
    bigStored.header(0x63270010, "a", 5, 0xFFFFFFFFu);
    bigStored.raw("xyz").end();
    struct Case {
        const char* what;
        std::string bytes;
        // Expected codes: 0 on success, -5/-6/-7 for the words at offsets 0, 4 and 8, -8 for a bad
        // tag at 64 where the first entry header starts, -9 for entries that run short or lack the
        // end entry; a 6-byte file holds the first word whole and fails on the second, and cutting
        // at 64 + 300 lands inside the first header.
        int result;
    } cases[] = {
        {"header and end entry", ArchiveBuilder().end().str(), 0},
        {"one entry", good, 0},
        {"first magic word", withWord(0, 0x63276328), -5},
        {"second magic word", withWord(4, 0), -6},
        {"third magic word", withWord(8, 0x78011812), -7},
        {"file cut inside the magic words", good.substr(0, 6), -6},
        {"empty file", "", -5},
        {"unknown tag", withWord(64, 0x63270011), -8},
        {"no entries at all", good.substr(0, 64), -9},
        {"cut inside an entry header", good.substr(0, 64 + 300), -9},
        {"cut inside the data", oneEntry.substr(0, oneEntry.size() - 1), -9},
        {"no end entry", oneEntry, -9},
        {"end entry cut after its tag", oneEntry + std::string("\x03\x00\x27\x63", 4), -9},
        {"stored size that would wrap", bigStored.str(), -9},
    };
    // All cases reuse one fixture archive, so a failed load is expected to leave no image and an
    // empty entry table rather than the previous case's.
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.bytes), c.result) << c.what;
        EXPECT_EQ(archive.hasImage(), c.result == 0) << c.what;
        if (c.result != 0) {
            EXPECT_TRUE(archive.entries().empty()) << c.what;
        }
    }
}

TEST_F(PayloadArchiveTest, MissingFileAndOffsetPastTheEnd) {
    // A file that cannot be opened gives -2; an offset of 100000 into a 67-odd-byte file gives -4
    // and no image.
    EXPECT_EQ(archive.loadPayloadArchive(dir.file("missing.bin").c_str(), 0, 0), -2);
    const std::string path = write(ArchiveBuilder().end().str());
    EXPECT_EQ(archive.loadPayloadArchive(path.c_str(), 100000, 0), -4);
    EXPECT_FALSE(archive.hasImage());
}

TEST_F(PayloadArchiveTest, ArchiveBehindAProgram) {
    // 4099 filler bytes precede the archive; with offset 4099 the entry offsets and image size
    // count from the archive's own start, so the first header is still at 64.
    const std::string program(4099, '\x7f');
    const std::string bytes = ArchiveBuilder().entry("install.xml", "<a>1</a>").end().str();
    ASSERT_EQ(load(program + bytes, 4099), 0);
    EXPECT_EQ(archive.imageSize(), bytes.size());
    ASSERT_EQ(archive.entries().size(), 1u);
    EXPECT_EQ(archive.entries()[0].headerOffset, 64u);
    EXPECT_EQ(extract("install.xml"), "<a>1</a>");
    // From the start of the file the program's bytes are no archive.
    EXPECT_EQ(load(program + bytes, 0), -5);
}

TEST_F(PayloadArchiveTest, EntryTableHoldsOffsetsAndHeaderCopies) {
    ArchiveBuilder b;
    // entry() lets the third argument set the flags; the second entry holds no data at all.
    b.entry("first", std::string(1000, 'x'), 1).entry("second", "");
    ASSERT_EQ(load(b.end().str()), 0);
    ASSERT_EQ(archive.entries().size(), 2u);
    const ArchiveEntry& first = archive.entries()[0];
    const ArchiveEntry& second = archive.entries()[1];
    EXPECT_EQ(first.headerOffset, 64u);
    // entry() writes the tag 0x63270010, a digest whose last byte is 0xAB and the source name
    // "source-" plus the key, as checked here.
    EXPECT_EQ(first.header.tag, 0x63270010u);
    EXPECT_EQ(first.header.uncompressedSize, 1000u);
    EXPECT_EQ(first.header.flags, 1u);
    EXPECT_EQ(first.header.digest[15], 0xAB);
    EXPECT_STREQ(first.header.sourceName, "source-first");
    EXPECT_EQ(first.header.keyView(), "first");
    // Each entry header takes 608 bytes before its stored data, so the next header starts at 64 +
    // 608 + the first entry's stored size.
    EXPECT_EQ(second.headerOffset, 64u + 608u + first.header.storedSize);
    // An empty entry built with entry() extracts as an empty string, unlike a raw entry with no
    // stored bytes in ExtractionLimits.
    EXPECT_EQ(extract("second"), "");
}

TEST_F(PayloadArchiveTest, KeysCompareByteForByteAndTheLaterDuplicateWins) {
    ArchiveBuilder b;
    b.entry("install.xml", "old").entry("dir\\file", "f").entry("install.xml", "new");
    ASSERT_EQ(load(b.end().str()), 0);
    // Two entries share "install.xml"; the lookup answers with index 2, the later one, and
    // extraction gives its "new".
    EXPECT_EQ(archive.findArchiveEntry("install.xml"), 2);
    EXPECT_EQ(extract("install.xml"), "new");
    // Case, a shorter key, a trailing space and '/' for '\\' each miss.
    EXPECT_EQ(archive.findArchiveEntry("Install.xml"), -1);
    EXPECT_EQ(archive.findArchiveEntry("install.xm"), -1);
    EXPECT_EQ(archive.findArchiveEntry("install.xml "), -1);
    EXPECT_EQ(archive.findArchiveEntry("dir/file"), -1);
    EXPECT_EQ(archive.findArchiveEntry("dir\\file"), 1);
    EXPECT_EQ(archive.findArchiveEntry(""), -1);
    // A miss leaves *length at the sentinel.
    EXPECT_EQ(extract("Install.xml"), "<null:12345>"); // length untouched
}

TEST_F(PayloadArchiveTest, KeyThatFillsItsFieldIsReadWithinIt) {
    // 276 bytes fill the header's key field with no byte left for a NUL, so keyView and lookup
    // must stop at the field's end; one byte more or one fewer both miss.
    const std::string full(276, 'k');
    ArchiveBuilder b;
    b.entry(full, "data");
    ASSERT_EQ(load(b.end().str()), 0);
    EXPECT_EQ(archive.entries()[0].header.keyView().size(), 276u);
    EXPECT_EQ(archive.findArchiveEntry(full.c_str()), 0);
    EXPECT_EQ(archive.findArchiveEntry((full + "k").c_str()), -1);
    EXPECT_EQ(archive.findArchiveEntry(full.substr(0, 275).c_str()), -1);
    EXPECT_EQ(extract(full.c_str()), "data");
}

// Raw entries set the declared uncompressed size apart from what the stored deflate data yields;
// extraction accepts up to declared + 1024 bytes.
TEST_F(PayloadArchiveTest, ExtractionLimits) {
    const std::string big(3000, 'z');
    const std::string exact(10 + 1024, 'e');
    std::string corrupt = qktest::deflateBytes("some text to inflate");
    // Flipping bits in the middle of the deflate stream makes inflation fail.
    corrupt[corrupt.size() / 2] ^= 0x55;
    ArchiveBuilder b;
    // "over" declares 10 but inflates to 3000, past 10 + 1024 = 1034; "exact" inflates to exactly
    // 1034; "short" declares 94 but inflates to 100.
    b.rawEntry(0x63270010, "over", 10, qktest::deflateBytes(big))
        .rawEntry(0x63270010, "exact", 10, qktest::deflateBytes(exact))
        .rawEntry(0x63270010, "short", 94, qktest::deflateBytes(std::string(100, 's')))
        .rawEntry(0x63270010, "corrupt", 20, corrupt)
        .rawEntry(0x63270010, "garbage", 5, "not zlib at all")
        .rawEntry(0x63270010, "huge", 0xFFFFFFF0u, qktest::deflateBytes("tiny"))
        .rawEntry(0x63270010, "nothing", 0, "");
    ASSERT_EQ(load(b.end().str()), 0);
    // More than the size + 1024 bytes gives nothing.
    EXPECT_EQ(extract("over"), "<null:0>");
    // Filling the limit exactly is fine, and the NUL still fits behind the data.
    EXPECT_EQ(extract("exact"), exact);
    // A declared size a few bytes short is covered by the spare room.
    EXPECT_EQ(extract("short"), std::string(100, 's'));
    // Failed inflation gives null and sets the length to 0.
    EXPECT_EQ(extract("corrupt"), "<null:0>");
    EXPECT_EQ(extract("garbage"), "<null:0>");
    // A declared size that the stored bytes cannot reach is refused before allocating.
    EXPECT_EQ(extract("huge"), "<null:0>");
    // Zero stored bytes hold no deflate stream at all, so even a declared size of 0 gives null.
    EXPECT_EQ(extract("nothing"), "<null:0>");
}

// extractEntry's buffer has declared + 1024 + 1 bytes, and every byte from the end of the data to
// the buffer's end must be zero, whether the data outran its declared size (94 vs 100) or fell far
// short (2000 vs 10).
TEST_F(PayloadArchiveTest, SpareRoomBehindTheDataReadsAsZeros) {
    ArchiveBuilder b;
    b.rawEntry(0x63270010, "short", 94, qktest::deflateBytes(std::string(100, 's')))
        .rawEntry(0x63270010, "declared-more", 2000, qktest::deflateBytes("ten bytes!"));
    ASSERT_EQ(load(b.end().str()), 0);
    const struct {
        const char* key;
        uint32_t declared;
        uint32_t inflated;
    } cases[] = {{"short", 94, 100}, {"declared-more", 2000, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // For "short": 94 + 1024 + 1 = 1119 bytes, of which the 1019 after the 100 data bytes are
        // checked.
        const size_t bufferSize = c.declared + 1024 + 1;
        // Leave dirty memory of the same size behind for the allocator to hand out again.
        {
            // A freed block of the same size full of 0xEE, so a buffer that is not cleared would
            // likely show 0xEE in its spare room.
            std::unique_ptr<unsigned char[]> dirty(new unsigned char[bufferSize]);
            std::memset(dirty.get(), 0xEE, bufferSize);
            // The volatile read makes the filled block used, so the fill cannot be skipped.
            volatile unsigned char sink = dirty[bufferSize - 1];
            (void)sink;
        }
        uint32_t length = 0;
        std::unique_ptr<unsigned char[]> data = archive.extractEntry(c.key, &length);
        ASSERT_TRUE(data);
        ASSERT_EQ(length, c.inflated);
        size_t nonZero = 0;
        // Starts at length, so the NUL terminator's byte is checked too.
        for (size_t i = length; i < bufferSize; ++i)
            nonZero += data[i] != 0;
        EXPECT_EQ(nonZero, 0u);
    }
}

TEST_F(PayloadArchiveTest, LargeRandomEntryRoundTrips) {
    // A fixed seed gives the same 1 MiB each run; random bytes barely compress, so the stored data
    // is about as large as the entry.
    std::mt19937 random(7);
    std::string data(1 << 20, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    ASSERT_EQ(load(ArchiveBuilder().entry("random.bin", data).end().str()), 0);
    EXPECT_EQ(extract("random.bin"), data);
}

// Inflating in pieces gives the same bytes as inflating whole, in pieces of kStreamChunk but the
// last, and the same refusals: the extraction limits hold, and a sink that refuses ends it.
TEST_F(PayloadArchiveTest, InflatingInPiecesMatchesTheWholeAndItsLimits) {
    std::mt19937 random(9);
    // Two full chunks plus 12345 bytes make at least three pieces, the last one short.
    std::string noise(PayloadArchive::kStreamChunk * 2 + 12345, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string corrupt = qktest::deflateBytes(noise);
    corrupt[corrupt.size() / 2] ^= 0x55;
    const std::string exact(10 + 1024, 'e');
    ArchiveBuilder b;
    // "corrupt" and "cut" declare the full noise size; "cut" keeps only the first 5000 stored
    // bytes of a valid stream, so inflation runs out of input.
    b.entry("noise", noise)
        .entry("empty", "")
        .rawEntry(0x63270010, "exact", 10, qktest::deflateBytes(exact))
        .rawEntry(0x63270010, "over", 10, qktest::deflateBytes(std::string(3000, 'z')))
        .rawEntry(0x63270010, "corrupt", static_cast<uint32_t>(noise.size()), corrupt)
        .rawEntry(0x63270010, "cut", static_cast<uint32_t>(noise.size()),
                  qktest::deflateBytes(noise).substr(0, 5000))
        .rawEntry(0x63270010, "huge", 0xFFFFFFF0u, qktest::deflateBytes("tiny"));
    ASSERT_EQ(load(b.end().str()), 0);
    struct Case {
        const char* key;
        // inflateEntry returns 0 or -1; the refusals mirror ExtractionLimits, and an unknown key
        // is refused the same way.
        int result;
        std::string bytes; // when whole
    } cases[] = {
        {"noise", 0, noise}, {"empty", 0, ""}, {"exact", 0, exact}, {"over", -1, ""},
        {"corrupt", -1, ""}, {"cut", -1, ""},  {"huge", -1, ""},    {"missing", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string got;
        std::vector<size_t> pieces;
        EXPECT_EQ(archive.inflateEntry(c.key,
                                       [&](const unsigned char* data, size_t length) {
                                           got.append(reinterpret_cast<const char*>(data), length);
                                           pieces.push_back(length);
                                           return true;
                                       }),
                  c.result);
        if (c.result == 0) {
            EXPECT_EQ(got, c.bytes);
            // Every piece but the last must be exactly kStreamChunk bytes; with no pieces at all,
            // as "empty" may give, the loop runs zero times.
            for (size_t k = 0; k + 1 < pieces.size(); ++k)
                EXPECT_EQ(pieces[k], PayloadArchive::kStreamChunk);
        }
    }
    // The sink agrees on its first call and refuses on its second; inflation stops there with -1
    // after exactly two calls, though "noise" needs at least three.
    int calls = 0;
    EXPECT_EQ(
        archive.inflateEntry("noise", [&](const unsigned char*, size_t) { return ++calls < 2; }),
        -1);
    EXPECT_EQ(calls, 2);
}

// A package cut short after it was loaded (written over while the run goes on) fails the entries
// it no longer holds, as a read error, instead of ending the process.
TEST_F(PayloadArchiveTest, APackageCutShortAfterLoadingFailsItsEntries) {
    std::mt19937 random(11);
    // Three chunks of random data make "noise" reach past the middle of the file, while "first"
    // lies well before it.
    std::string noise(PayloadArchive::kStreamChunk * 3, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::string bytes =
        ArchiveBuilder().entry("first", "kept").entry("noise", noise).end().str();
    const std::string path = write(bytes);
    ASSERT_EQ(archive.loadPayloadArchive(path.c_str(), 0, 0), 0);
    // Cuts the file to half after loading, so the entry table still points into bytes that are
    // gone.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
    // "first" lies wholly in the kept half and still extracts.
    EXPECT_EQ(extract("first"), "kept");
    size_t received = 0;
    EXPECT_EQ(archive.inflateEntry("noise",
                                   [&](const unsigned char*, size_t n) {
                                       received += n;
                                       return true;
                                   }),
              -1);
    // Some pieces may arrive before the read fails, but never the whole entry.
    EXPECT_LT(received, noise.size());
    EXPECT_EQ(extract("noise"), "<null:0>");
}

TEST_F(PayloadArchiveTest, ReleaseDropsTheImage) {
    ASSERT_EQ(load(ArchiveBuilder().entry("a", "1").end().str()), 0);
    // After releaseArchive no image remains and extraction gives null with length 0.
    EXPECT_EQ(archive.releaseArchive(), 0);
    EXPECT_FALSE(archive.hasImage());
    EXPECT_EQ(extract("a"), "<null:0>");
}

// A nonzero third argument, 1 or 7 here, opens the file as an action log read through
// uninstallFile().
TEST_F(PayloadArchiveTest, UninstallModeOpensTheActionLog) {
    ASSERT_EQ(load(ArchiveBuilder().entry("a", "1").end().str()), 0);
    // A missing log: -1, the archive stays as it was.
    EXPECT_EQ(archive.loadPayloadArchive(dir.file("missing.log").c_str(), 0, 1), -1);
    EXPECT_EQ(archive.uninstallFile(), nullptr);
    EXPECT_TRUE(archive.hasImage());
    EXPECT_EQ(archive.entries().size(), 1u);

    // Lines end in "\r\n" and the last line has no line end.
    const std::string log = write("c:\\kit\\install.xml  \r\nNUMVARS\t1\r\nlast", "action.log");
    EXPECT_EQ(archive.loadPayloadArchive(log.c_str(), 0, 7), 0);
    BufferedFile* file = archive.uninstallFile();
    ASSERT_NE(file, nullptr);
    // readLine keeps the line end and stops one byte short of the buffer size, as fgets does: a
    // 5-byte buffer takes "NUMV" plus NUL, and the rest of the line comes on the next call.
    char line[512];
    ASSERT_NE(file->readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "c:\\kit\\install.xml  \r\n");
    char small[5];
    ASSERT_NE(file->readLine(small, sizeof small), nullptr);
    EXPECT_STREQ(small, "NUMV");
    ASSERT_NE(file->readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "ARS\t1\r\n");
    ASSERT_NE(file->readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "last");
    // At end of file it returns nullptr and leaves the buffer as it was.
    EXPECT_EQ(file->readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "last");

    // Both modes drop the uninstall file first.
    EXPECT_EQ(load(ArchiveBuilder().end().str()), 0);
    EXPECT_EQ(archive.uninstallFile(), nullptr);
    EXPECT_TRUE(archive.entries().empty());

    // releaseArchive closes the log as well.
    EXPECT_EQ(archive.loadPayloadArchive(log.c_str(), 0, 1), 0);
    archive.releaseArchive();
    EXPECT_EQ(archive.uninstallFile(), nullptr);
}

} // namespace
