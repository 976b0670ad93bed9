// Chunked save and load: headers, nesting, lengths checked before reading, post-load callbacks.
#include <gtest/gtest.h>

#include "ByteBuilder.h"
#include "standins/host/SaveLoad.h"
#include "tests/support/TestObjects.h"

namespace {

using qktest::ByteBuilder;

// A header is a 2-byte id and a 4-byte length that counts the header itself. The outer chunk is 6
// + 3 bytes of data + the 6-byte empty inner chunk = 15, and the empty inner chunk is 6.
TEST(HostSaveLoad, ChunkHeaderIsIdThenWholeLength) {
    ISave s;
    s.BeginChunk(0x1234);
    ULONG n = 0;
    EXPECT_EQ(s.Write("abc", 3, &n), IO_OK);
    EXPECT_EQ(n, 3u);
    s.BeginChunk(0x0001);
    EXPECT_EQ(s.EndChunk(), IO_OK);
    EXPECT_EQ(s.EndChunk(), IO_OK);
    // A third EndChunk has no open chunk to close.
    EXPECT_EQ(s.EndChunk(), IO_ERROR); // nothing open
    ByteBuilder b;
    b.u16(0x1234).u32(15).raw("abc").u16(0x0001).u32(6);
    EXPECT_EQ(s.Bytes(), b.str());
}

TEST(HostSaveLoad, NestedChunksReadBack) {
    ByteBuilder b;
    // The outer length is 18: its 6-byte header, a 4-byte word, the inner 6-byte header and the
    // inner chunk's 2 bytes. The inner length 8 is 6 + 2. Chunk 0x20 is header only.
    b.u16(0x10).u32(6 + 4 + 6 + 2).u32(0xDEADBEEF).u16(0x11).u32(8).u16(0x7777);
    b.u16(0x20).u32(6);
    ILoad l(b.str());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.CurChunkID(), 0x10);
    // CurChunkLength reports content only: 18 - 6 = 12.
    EXPECT_EQ(l.CurChunkLength(), 12u);
    uint32_t word = 0;
    ULONG n = 0;
    ASSERT_EQ(l.Read(&word, 4, &n), IO_OK);
    EXPECT_EQ(word, 0xDEADBEEFu);
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.CurChunkID(), 0x11);
    EXPECT_EQ(l.CloseChunk(), IO_OK); // skips the unread content
    EXPECT_EQ(l.OpenChunk(), IO_END); // nothing more inside 0x10
    EXPECT_EQ(l.CloseChunk(), IO_OK);
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.CurChunkID(), 0x20);
    EXPECT_EQ(l.CurChunkLength(), 0u);
    EXPECT_EQ(l.CloseChunk(), IO_OK);
    EXPECT_EQ(l.OpenChunk(), IO_END);
    EXPECT_EQ(l.CloseChunk(), IO_ERROR);
}

TEST(HostSaveLoad, ReadsStopAtTheChunksEnd) {
    ByteBuilder b;
    // Chunk 1 holds 2 bytes of content (8 - 6). Chunk 2 follows it with no content.
    b.u16(1).u32(8).u16(0xABCD).u16(2).u32(6);
    ILoad l(b.str());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    uint32_t v = 0;
    ULONG n = 99;
    EXPECT_EQ(l.Read(&v, 4, &n), IO_ERROR);
    // Only the 2 bytes inside the chunk are read, and n reports 2 even though the call fails.
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(v & 0xFFFF, 0xABCDu);
    EXPECT_EQ(l.Read(&v, 1, &n), IO_ERROR);
    // Nothing is left in the chunk, so n is 0.
    EXPECT_EQ(n, 0u);
    l.CloseChunk();
    EXPECT_EQ(l.OpenChunk(), IO_OK); // the next chunk was not eaten
    EXPECT_EQ(l.CurChunkID(), 2);
}

struct BadHeader {
    const char* name;
    std::string bytes;
};

TEST(HostSaveLoad, CorruptHeadersAreErrors) {
    const BadHeader cases[] = {
        {"cut header", ByteBuilder().u16(1).u16(0).str()},
        {"length below the header", ByteBuilder().u16(1).u32(5).str()},
        {"length past the end", ByteBuilder().u16(1).u32(100).raw("xy").str()},
        {"huge length", ByteBuilder().u16(1).u32(0xFFFFFFFF).str()},
    };
    for (const BadHeader& c : cases) {
        SCOPED_TRACE(c.name);
        ILoad l(c.bytes);
        EXPECT_EQ(l.OpenChunk(), IO_ERROR);
        EXPECT_EQ(l.CurChunkID(), 0);
    }
    // A sub-chunk may not reach past its parent.
    ILoad l(ByteBuilder().u16(1).u32(12).u16(2).u32(20).str() + std::string(20, '\0'));
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.OpenChunk(), IO_ERROR);
    // Empty input is a clean end, not an error.
    EXPECT_EQ(ILoad("").OpenChunk(), IO_END);
}

TEST(HostSaveLoad, StringsNeedTheirTerminator) {
    ISave s;
    s.BeginChunk(5);
    s.WriteCString("name");
    s.EndChunk();
    s.BeginChunk(6);
    ULONG n;
    // Chunk 6 holds "open" with no terminator.
    s.Write("open", 4, &n);
    s.EndChunk();
    ILoad l(s.Bytes());
    std::string text;
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.ReadCString(text), IO_OK);
    EXPECT_EQ(text, "name");
    l.CloseChunk();
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    EXPECT_EQ(l.ReadCString(text), IO_ERROR); // the NUL would be outside the chunk
}

TEST(HostSaveLoad, WriteLimitMakesWritesFail) {
    ISave s;
    // 10 bytes fit the 6-byte header plus 4 of the 6 data bytes, hence n is 4.
    s.SetWriteLimit(10);
    s.BeginChunk(1);
    ULONG n = 0;
    EXPECT_EQ(s.Write("abcdef", 6, &n), IO_ERROR);
    EXPECT_EQ(n, 4u);
}

TEST(HostSaveLoad, ReferencesTravelAsHandles) {
    TestPlainObject a(HELPER_CLASS_ID), b(HELPER_CLASS_ID);
    ISave s;
    // Ids are handed out in first-seen order, a repeat gets the same id, and null is -1.
    EXPECT_EQ(s.GetRefID(&a), 0);
    EXPECT_EQ(s.GetRefID(&b), 1);
    EXPECT_EQ(s.GetRefID(&a), 0);
    EXPECT_EQ(s.GetRefID(nullptr), -1);
    ILoad l("");
    // On load, an id indexes this table. An index past the end, or -1, gives null.
    l.SetRefTable({&b});
    EXPECT_EQ(l.GetRefTarget(0), &b);
    EXPECT_EQ(l.GetRefTarget(1), nullptr);
    EXPECT_EQ(l.GetRefTarget(-1), nullptr);
}

TEST(HostSaveLoad, PostLoadCallbacksRunOnceByPriority) {
    std::vector<int> order;
    struct Cb : PostLoadCallback {
        Cb(std::vector<int>& o, int id, int prio) : order(o), id(id), prio(prio) {}
        void proc(ILoad*) override { order.push_back(id); }
        int Priority() override { return prio; }
        std::vector<int>& order;
        int id, prio;
    };
    // The expected order 2, 1, 3 shows callbacks run in ascending priority, with ties in
    // registration order. The repeated registration of a is ignored.
    Cb a(order, 1, 5), b(order, 2, 1), c(order, 3, 5);
    ILoad l("");
    l.RegisterPostLoadCallback(&a);
    l.RegisterPostLoadCallback(&b);
    l.RegisterPostLoadCallback(&c);
    l.RegisterPostLoadCallback(&a); // once only
    l.FinishLoad();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
    // A second FinishLoad runs nothing, since each callback runs once.
    l.FinishLoad();
    EXPECT_EQ(order.size(), 3u);
}

} // namespace
