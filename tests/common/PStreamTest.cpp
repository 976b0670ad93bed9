/*
 * Checks PStream's 16-bit-length-prefixed block and string reads and writes, which it builds on a
 * derived stream's read and write. MemoryStream is used to fix the stream's bytes, to accept only
 * a limited number of bytes, or to fail every call with a given code. Each record is a u16 length,
 * as ByteBuilder writes it, followed by that many bytes. The tables check the result, the length
 * reported, the bytes done (prefix included), and the stream position afterwards. They also check
 * that no byte of the caller's buffer past the data read was written.
 */
#include "common/PStream.h"

#include "ByteBuilder.h"
#include "MemoryStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qktest::ByteBuilder;

namespace {

// Cycles a to z (28 gives "ab…zab"), so a byte out of place or from the wrong offset shows in the
// comparison.
std::string letters(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

TEST(PStreamBlock16, WriteTable) {
    // The lengths cover empty, a prefix crossing 255/256, and 65535, the largest a u16 can state.
    for (size_t length : {0u, 1u, 3u, 255u, 256u, 65535u}) {
        SCOPED_TRACE(length);
        const std::string data = letters(length);
        MemoryStream stream;
        int done = -5;
        EXPECT_EQ(stream.writeBlock16(data.data(), static_cast<uint16_t>(length), &done), 0);
        EXPECT_EQ(done, static_cast<int>(length) + 2);
        ByteBuilder expected;
        expected.u16(static_cast<uint16_t>(length)).raw(data);
        EXPECT_TRUE(stream.data() == expected.str());
    }
}

TEST(PStreamBlock16, ReadTable) {
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        uint16_t lengthOut;
        int bytesDone;
        std::string data;
    };
    // Each case gives the stream bytes and the expected result, length out, bytes done and data
    // read.
    const std::vector<Case> cases = {
        {"empty block", ByteBuilder().u16(0).raw("xyz").str(), 0, 0, 2, ""},
        {"three bytes", ByteBuilder().u16(3).raw("abcd").str(), 0, 3, 5, "abc"},
        {"largest", ByteBuilder().u16(65535).raw(letters(65535)).str(), 0, 65535, 65537,
         letters(65535)},
        // Data cut short: the read succeeds with fewer bytes; the caller compares bytesDone.
        {"short data", ByteBuilder().u16(10).raw("abcd").str(), 0, 10, 6, "abcd"},
        {"short prefix", ByteBuilder().u8(7).str(), -1, 0, 1, ""},
        {"nothing", "", -1, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream(c.bytes);
        // Filled with '#', so a write past the expected data shows in the check after the read.
        std::vector<char> buffer(65535, '#');
        uint16_t lengthOut = 1234;
        int done = -5;
        EXPECT_EQ(stream.readBlock16(buffer.data(), &lengthOut, &done), c.result);
        EXPECT_EQ(lengthOut, c.lengthOut);
        EXPECT_EQ(done, c.bytesDone);
        EXPECT_EQ(std::string(buffer.data(), c.data.size()), c.data);
        if (c.data.size() < buffer.size()) {
            EXPECT_EQ(buffer[c.data.size()], '#');
        }
    }
}

TEST(PStreamString16, ReadTableAtCapacityEdges) {
    struct Case {
        int capacity;
        int stored;
        int result;
        int lengthOut; // -1: left as the capacity
        int bytesDone;
        size_t position; // of the stream afterwards
    };
    // A string fits only when stored < capacity, leaving room for the terminator: capacity 4 and
    // stored 3 reads 5 bytes, while stored 4 fails after the 2-byte prefix at position 2, with
    // inOut left at 4.
    const Case cases[] = {
        {4, 3, 0, 3, 5, 5},
        {4, 4, -1, -1, 2, 2}, // does not fit: nothing after the prefix is read
        {4, 0, 0, 0, 2, 2},
        {1, 0, 0, 0, 2, 2},
        {1, 1, -1, -1, 2, 2},
        {0, 0, -1, -1, 2, 2}, // no room even for the terminator
        {0, 5, -1, -1, 2, 2},
        {65535, 65534, 0, 65534, 65536, 65536},
        {65535, 65535, -1, -1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + " stored " +
                     std::to_string(c.stored));
        const std::string text = letters(static_cast<size_t>(c.stored));
        MemoryStream stream(ByteBuilder().u16(static_cast<uint16_t>(c.stored)).raw(text).str());
        std::vector<char> buffer(static_cast<size_t>(c.capacity) + 1, '#');
        uint16_t inOut = static_cast<uint16_t>(c.capacity);
        int done = -5;
        EXPECT_EQ(stream.readString16(buffer.data(), &inOut, &done), c.result);
        EXPECT_EQ(inOut, c.lengthOut < 0 ? c.capacity : c.lengthOut);
        EXPECT_EQ(done, c.bytesDone);
        EXPECT_EQ(stream.position(), c.position);
        if (c.result == 0) {
            EXPECT_EQ(std::string(buffer.data()), text);
        } else {
            // Nothing written into the caller's buffer.
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), '#'));
        }
    }
}

TEST(PStreamString16, ShortReadLeavesNoStaleBytes) {
    // The prefix states 6 bytes but only "ab" follows: the read succeeds with done 4 and inOut 6,
    // and bytes 2 to 6 are zeroed so no '#' stays inside the stated length.
    MemoryStream stream(ByteBuilder().u16(6).raw("ab").str());
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    uint16_t inOut = sizeof buffer;
    int done = 0;
    EXPECT_EQ(stream.readString16(buffer, &inOut, &done), 0);
    EXPECT_EQ(done, 4);
    EXPECT_EQ(inOut, 6);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(std::string(buffer, 7), std::string("ab\0\0\0\0\0", 7));
}

TEST(PStreamString16, NoBufferMeansNoRoom) {
    MemoryStream stream(ByteBuilder().u16(0).str());
    uint16_t inOut = 10;
    int done = 0;
    // A null buffer or a null length pointer gives -1, leaving both inOut and the buffer as they
    // were.
    EXPECT_EQ(stream.readString16(nullptr, &inOut, &done), -1);
    EXPECT_EQ(inOut, 10);
    MemoryStream again(ByteBuilder().u16(0).str());
    char buffer[4] = "abc";
    EXPECT_EQ(again.readString16(buffer, nullptr, &done), -1);
    EXPECT_STREQ(buffer, "abc");
}

TEST(PStreamString16, ShortPrefix) {
    MemoryStream stream(std::string(1, '\x03'));
    char buffer[8] = "keep";
    uint16_t inOut = 8;
    int done = 0;
    // A one-byte stream cannot hold the prefix: -1 with done 1, and the buffer keeps "keep".
    EXPECT_EQ(stream.readString16(buffer, &inOut, &done), -1);
    EXPECT_EQ(done, 1);
    EXPECT_STREQ(buffer, "keep");
}

TEST(PStreamBlock16, WriteFailures) {
    {
        SCOPED_TRACE("room for one prefix byte");
        MemoryStream stream;
        stream.writeLimit = 1;
        int done = -5;
        // With 1 byte accepted, the prefix itself is cut: -1 with done 1.
        EXPECT_EQ(stream.writeBlock16("abc", 3, &done), -1);
        EXPECT_EQ(done, 1);
    }
    {
        SCOPED_TRACE("error code passed through");
        MemoryStream stream;
        stream.failCode = 112;
        int done = -5;
        EXPECT_EQ(stream.writeBlock16("abc", 3, &done), 112);
        EXPECT_EQ(done, 0);
    }
    {
        SCOPED_TRACE("data cut short");
        MemoryStream stream;
        stream.writeLimit = 4;
        int done = -5;
        // 4 bytes accepted is the prefix plus 2 of the 3 data bytes; this still returns 0, and the
        // caller must compare done with 5.
        EXPECT_EQ(stream.writeBlock16("abc", 3, &done), 0);
        EXPECT_EQ(done, 4);
    }
}

TEST(PStreamBlock16, ReadErrorPassedThrough) {
    MemoryStream stream(ByteBuilder().u16(3).raw("abc").str());
    stream.failCode = 5;
    char buffer[8];
    uint16_t length = 9;
    int done = -1;
    // On a read error readBlock16 sets the length to 0, while readString16 leaves inOut at the
    // capacity.
    EXPECT_EQ(stream.readBlock16(buffer, &length, &done), 5);
    EXPECT_EQ(length, 0);
    uint16_t inOut = 8;
    EXPECT_EQ(stream.readString16(buffer, &inOut, &done), 5);
    EXPECT_EQ(inOut, 8);
}

TEST(PStream, NullBytesDoneIsAllowed) {
    MemoryStream stream;
    EXPECT_EQ(stream.writeBlock16("hi", 2, nullptr), 0);
    // Rewinds MemoryStream so the read sees the block just written; a null bytesDone is accepted
    // both ways.
    stream.seekFromStart(0, 0);
    char buffer[8];
    uint16_t length = 0;
    EXPECT_EQ(stream.readBlock16(buffer, &length, nullptr), 0);
    EXPECT_EQ(length, 2);
}

TEST(PStream, TruncateIsUnsupportedByDefault) {
    MemoryStream stream;
    // MemoryStream does not override truncate, so PStream's own version answers -1.
    EXPECT_EQ(stream.truncate(), -1);
}

} // namespace
