// Walking an object's chunks and its 32-bit value chunks.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/common/ChunkIO.h"
#include "tests/support/ByteBuilder.h"

namespace {

using qktest::ByteBuilder;

// A value chunk is a two-byte ID, then a four-byte length that counts the six header bytes as
// well, then the four-byte value: 6 + 4 gives the 10 checked here.
TEST(ChunkIO, AValueChunkRoundTripsAndAnUnknownChunkIsSkipped) {
    ISave s;
    ASSERT_EQ(saveInt32Chunk(&s, 0x300, -7), IO_OK);
    EXPECT_EQ(s.Bytes(), ByteBuilder().u16(0x300).u32(10).i32(-7).str());

    // The unknown chunk in front has length 7, which is six header bytes and one payload byte. The
    // reader returns IO_OK for it without reading anything, so the walk itself must step over that
    // byte to reach the value chunk.
    ILoad l(ByteBuilder().u16(0x999).u32(7).u8(5).str() + s.Bytes());
    std::vector<USHORT> seen;
    int32_t v = 1;
    EXPECT_EQ(readChunks(&l,
                         [&](USHORT id) {
                             seen.push_back(id);
                             return id == 0x300 ? readInt32(&l, v) : IO_OK;
                         }),
              IO_OK);
    EXPECT_EQ(seen, (std::vector<USHORT>{0x999, 0x300}));
    EXPECT_EQ(v, -7);
}

TEST(ChunkIO, ACutChunkIsAnErrorThatStopsTheWalk) {
    struct Case {
        const char* what;
        std::string bytes;
        int calls; // chunks handed to the reader before the walk stops
    };
    // How each case fails: length 8 leaves 2 payload bytes, so the reader is called but its 4-byte
    // read fails. Length 10 with only 8 bytes present fails before any call. In the last case the
    // first chunk yields 3, then the second chunk's single payload byte fails, and the third chunk
    // is never reached.
    const Case cases[] = {
        {"value cut short", ByteBuilder().u16(0x300).u32(8).u16(1).str(), 1},
        {"length beyond the data", ByteBuilder().u16(0x300).u32(10).u16(1).str(), 0},
        {"header cut", ByteBuilder().u16(0x300).str(), 0},
        {"second chunk's value cut short",
         ByteBuilder().u16(0x300).u32(10).i32(3).u16(0x300).u32(7).u8(1).u16(0x301).u32(6).str(),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ILoad l(c.bytes);
        int calls = 0;
        int32_t v = 42;
        const IOResult res = readChunks(&l, [&](USHORT) {
            ++calls;
            return readInt32(&l, v);
        });
        EXPECT_EQ(res, IO_ERROR);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(v, c.calls == 2 ? 3 : 42) << "a cut value leaves the last good one";
        EXPECT_EQ(l.CurChunkID(), 0) << "the failing chunk is closed";
    }
}

} // namespace
