// Saving and loading parameter blocks: round trip, skipped chunks, corrupt data.
#include <gtest/gtest.h>

#include "BlockFixture.h"
#include "ByteBuilder.h"
#include "standins/host/SaveLoad.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace hosttest;
using qktest::ByteBuilder;

// TearDown turns animate mode off because several tests turn it on, and leaving it on would affect
// later tests.
class HostBlockSaveLoad : public ::testing::Test {
protected:
    void TearDown() override {
        AnimateOff();
        GetCOREInterface()->ResetScene();
    }
    // Every save must close all the chunks it opens. When refs is given, it receives the reference
    // table that handles in the bytes index into.
    std::string save(IParamBlock2* pb, std::vector<ReferenceTarget*>* refs = nullptr) {
        ISave s;
        EXPECT_EQ(pb->Save(&s), IO_OK);
        EXPECT_EQ(s.OpenChunks(), 0);
        if (refs)
            *refs = s.RefTable();
        return s.Bytes();
    }
    // The table passed in sets what each saved reference handle resolves to on load; an empty
    // table resolves nothing.
    IOResult load(IParamBlock2* pb, const std::string& bytes,
                  std::vector<ReferenceTarget*> refs = {}) {
        ILoad l(bytes);
        l.SetRefTable(std::move(refs));
        return pb->Load(&l);
    }
    // One parameter chunk built by hand: id, type, key count, then the payload.
    static std::string paramChunk(int16_t id, int32_t type, uint32_t keys, const std::string& v) {
        ByteBuilder b;
        // The chunk length 6 + 10 + payload is the 6-byte chunk header (u16 id, u32 length) plus
        // 10 bytes for the parameter id (2), type (4) and key count (4).
        b.u16(0x0002).u32(uint32_t(6 + 10 + v.size())).u16(uint16_t(id)).i32(type).u32(keys);
        return b.raw(v).str();
    }
    OwnedBlock src, dst;
};

TEST_F(HostBlockSaveLoad, RoundTripKeepsEveryValueAndKey) {
    auto* map = new ConstantTexmap(AColor(1, 0, 0));
    INode* node = GetCOREInterface()->CreateObjectNode(nullptr);
    IParamBlock2* pb = src.pb();
    // Each parameter type gets a value that differs from its default, so the round trip cannot
    // pass by just reading defaults.
    pb->SetValue(p_count, 0, -7);
    pb->SetValue(p_tint, 0, Color(0.25f, 0.5f, 0.75f));
    pb->SetValue(p_on, 0, 0);
    pb->SetValue(p_map, 0, static_cast<Texmap*>(map));
    pb->SetValue(p_node, 0, node);
    pb->SetValue(p_label, 0, "label text");
    pb->SetValue(p_fog, 0, AColor(4, 3, 2, 1));
    pb->SetValue(p_where, 0, Point3(9, 8, 7));
    pb->SetValue(p_when, 0, -480);
    AnimateOn();
    pb->SetValue(p_size, 0, 1.0f);
    pb->SetValue(p_size, 320, 5.0f);
    pb->SetValue(p_steps, 10, 2);
    pb->SetValue(p_steps, 20, 4);
    pb->SetValue(p_steps, 30, 6);
    AnimateOff();

    std::vector<ReferenceTarget*> refs;
    const std::string bytes = save(pb, &refs);
    // The table holds two targets, the texmap and the node.
    EXPECT_EQ(refs.size(), 2u);
    IParamBlock2* q = dst.pb();
    // The notifications from the block's own creation are cleared, so the check below sees only
    // those sent while loading.
    dst.owner->changed.clear();
    ASSERT_EQ(load(q, bytes, refs), IO_OK);
    EXPECT_TRUE(dst.owner->changed.empty()); // loading tells nobody
    EXPECT_EQ(q->GetInt(p_count), -7);
    EXPECT_EQ(q->GetColor(p_tint), Color(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(q->GetInt(p_on), 0);
    EXPECT_EQ(q->GetTexmap(p_map), map);
    EXPECT_EQ(q->GetINode(p_node), node);
    EXPECT_STREQ(q->GetStr(p_label), "label text");
    EXPECT_EQ(q->GetAColor(p_fog), AColor(4, 3, 2, 1));
    EXPECT_EQ(q->GetPoint3(p_where), Point3(9, 8, 7));
    EXPECT_EQ(q->GetTimeValue(p_when), -480);
    EXPECT_EQ(q->GetKeyCount(p_size), 2);
    // Halfway between the keys at 0 (1.0) and 320 (5.0) reads 3.0.
    EXPECT_FLOAT_EQ(q->GetFloat(p_size, 160), 3.0f);
    EXPECT_EQ(q->GetKeyCount(p_steps), 3);
    // Integer keys step instead of interpolating, so time 25 holds the value 4 of the key at 20
    // until the key at 30.
    EXPECT_EQ(q->GetInt(p_steps, 25), 4);
    // Saving the loaded block gives the same bytes.
    EXPECT_EQ(save(q), bytes);
}

TEST_F(HostBlockSaveLoad, ParameterChunkLayoutIsPinned) {
    src.pb()->SetValue(p_count, 0, 42);
    const std::string bytes = save(src.pb());
    ByteBuilder header;
    // The header chunk holds the block id 7, the count 1, and 14, the same number NumParams
    // reports for this block.
    header.u16(0x0001).u32(6 + 10).u16(7).u32(1).u32(14);
    const std::string count = paramChunk(p_count, TYPE_INT, 0, ByteBuilder().i32(42).str());
    EXPECT_EQ(bytes.substr(0, header.size()), header.str());
    EXPECT_EQ(bytes.substr(header.size(), count.size()), count);
    // A stream built by hand loads.
    ASSERT_EQ(load(dst.pb(), count + paramChunk(p_size, TYPE_FLOAT, 1,
                                                ByteBuilder().f32(1).i32(100).f32(3).str())),
              IO_OK);
    EXPECT_EQ(dst.pb()->GetInt(p_count), 42);
    EXPECT_EQ(dst.pb()->GetKeyCount(p_size), 1);
    EXPECT_FLOAT_EQ(dst.pb()->GetFloat(p_size, 0), 3.0f);
}

TEST_F(HostBlockSaveLoad, UnknownChunksIdsAndTypesAreSkipped) {
    const std::string count = paramChunk(p_count, TYPE_INT, 0, ByteBuilder().i32(9).str());
    // Its length 10 is 6 bytes of header plus the 4-byte payload, so a loader that honours the
    // length can skip it.
    const std::string unknownChunk = ByteBuilder().u16(0x4321).u32(10).u32(0xFFFFFFFF).str();
    const std::string unknownId = paramChunk(99, TYPE_INT, 0, ByteBuilder().i32(5).str());
    // A float payload for the string parameter p_label is skipped, so the label keeps its default
    // "abc".
    const std::string otherType = paramChunk(p_label, TYPE_FLOAT, 0, ByteBuilder().f32(1).str());
    // This chunk comes after the good p_count chunk, and if it were not skipped it would overwrite
    // 9 with 5.
    const std::string unknownType = paramChunk(p_count, 1234, 0, ByteBuilder().i32(5).str());
    const std::string size = paramChunk(p_size, TYPE_FLOAT, 0, ByteBuilder().f32(6.5f).str());
    ASSERT_EQ(load(dst.pb(), unknownChunk + count + unknownId + otherType + unknownType + size),
              IO_OK);
    EXPECT_EQ(dst.pb()->GetInt(p_count), 9);
    EXPECT_STREQ(dst.pb()->GetStr(p_label), "abc");
    EXPECT_FLOAT_EQ(dst.pb()->GetFloat(p_size), 6.5f);
    // A saved block with an unknown chunk spliced between two parameters.
    src.pb()->SetValue(p_dist, 0, 77.0f);
    std::string bytes = save(src.pb());
    // The first saved parameter is p_count, an int, so its chunk is exactly as long as count: 16
    // header bytes plus 20 puts the splice between the first two parameter chunks.
    const size_t second = 16 + count.size(); // after the header and the first parameter
    bytes.insert(second, unknownChunk);
    OwnedBlock other;
    ASSERT_EQ(load(other.pb(), bytes), IO_OK);
    EXPECT_FLOAT_EQ(other.pb()->GetFloat(p_dist), 77.0f);
}

TEST_F(HostBlockSaveLoad, EveryCutOfASavedBlockFailsCleanly) {
    src.pb()->SetValue(p_label, 0, "some text");
    AnimateOn();
    src.pb()->SetValue(p_size, 0, 1.0f);
    src.pb()->SetValue(p_size, 100, 2.0f);
    AnimateOff();
    const std::string bytes = save(src.pb());
    // Every prefix of the saved bytes is loaded, from empty up to one byte short of complete.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        OwnedBlock b;
        IOResult r = load(b.pb(), bytes.substr(0, cut));
        // Only a cut between chunks can read as complete.
        if (r == IO_OK) {
            // An IO_OK load is allowed only if the prefix ends on a chunk boundary: opening whole
            // chunks must end in IO_END, not in an error.
            ILoad probe(bytes.substr(0, cut));
            while (probe.OpenChunk() == IO_OK)
                probe.CloseChunk();
            EXPECT_EQ(probe.OpenChunk(), IO_END) << cut;
        }
    }
}

struct Corrupt {
    const char* name;
    std::string chunk;
};

TEST_F(HostBlockSaveLoad, CorruptParameterChunksAreErrors) {
    const Corrupt cases[] = {
        {"short parameter header", ByteBuilder().u16(2).u32(10).u16(0).u16(1).str()},
        {"huge key count", paramChunk(p_size, TYPE_FLOAT, 0x40000000, ByteBuilder().f32(1).str())},
        {"keys past the chunk",
         paramChunk(p_size, TYPE_FLOAT, 2, ByteBuilder().f32(1).i32(0).f32(2).str())},
        {"huge string", paramChunk(p_label, TYPE_STRING, 0, ByteBuilder().u32(0x7FFFFFFF).str())},
        {"string past the chunk",
         paramChunk(p_label, TYPE_STRING, 0, ByteBuilder().u32(8).raw("abc").str())},
        {"keys on a reference", paramChunk(p_map, TYPE_TEXMAP, 1, ByteBuilder().i32(0).str())},
        {"missing value", paramChunk(p_count, TYPE_INT, 0, "")},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedBlock b;
        // p_count is set first so the checks below can show that a rejected chunk leaves the block
        // unchanged.
        b.pb()->SetValue(p_count, 0, 5);
        EXPECT_EQ(load(b.pb(), c.chunk), IO_ERROR);
        EXPECT_EQ(b.pb()->GetInt(p_count), 5);
        EXPECT_STREQ(b.pb()->GetStr(p_label), "abc");
    }
}

TEST_F(HostBlockSaveLoad, LoadedKeysAsFarApartAsTimesGoInterpolateBetweenThem) {
    // Keys at nearly both ends of time, in file order from the later one: a time between
    // them reads a value between theirs (their span does not fit in a TimeValue).
    struct Case {
        TimeValue early, late, at;
    } cases[] = {
        {-1566399838, 1649358498, 0},
        {TIME_NegInfinity, TIME_PosInfinity, 0},
        {TIME_NegInfinity, TIME_PosInfinity, TIME_PosInfinity - 1},
        {TIME_NegInfinity + 1, TIME_PosInfinity, TIME_NegInfinity + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        ByteBuilder keys;
        // Base value 0, then the later key (35) is written before the earlier one (50), so the
        // loader must order keys by time.
        keys.f32(0.0f).i32(c.late).f32(35.0f).i32(c.early).f32(50.0f);
        ASSERT_EQ(load(dst.pb(), paramChunk(p_size, TYPE_FLOAT, 2, keys.str())), IO_OK);
        Interval iv = FOREVER;
        float v = 0.0f;
        ASSERT_TRUE(dst.pb()->GetValue(p_size, c.at, v, iv));
        // The fraction is worked out in double because late minus early can overflow a TimeValue.
        // For the first case it is 1566399838/3215758336, about 0.487, giving about 42.7.
        const double f = (double(c.at) - double(c.early)) / (double(c.late) - double(c.early));
        EXPECT_NEAR(v, 50.0 - 15.0 * f, 1e-4);
        EXPECT_GE(v, 35.0f);
        EXPECT_LE(v, 50.0f);
        // Between two keys the value is valid only at that instant.
        EXPECT_EQ(iv, Interval(c.at, c.at));
    }
}

TEST_F(HostBlockSaveLoad, ReferencesResolveThroughTheTable) {
    auto* map = new ConstantTexmap(AColor(0, 1, 0));
    // The watcher holds its own reference to the map, so the map has a holder besides the block.
    RecordingDependent keep(map);
    const std::string chunk = paramChunk(p_map, TYPE_TEXMAP, 0, ByteBuilder().i32(0).str());
    // Handle 0 is resolved through the table passed to the load, so it maps to map.
    ASSERT_EQ(load(dst.pb(), chunk, {map}), IO_OK);
    EXPECT_EQ(dst.pb()->GetTexmap(p_map), map);
    // A handle outside the table, or a target of the wrong class, leaves the slot empty.
    OwnedBlock b;
    ASSERT_EQ(load(b.pb(), chunk), IO_OK);
    EXPECT_EQ(b.pb()->GetTexmap(p_map), nullptr);
    INode* node = GetCOREInterface()->CreateObjectNode(nullptr);
    // Handle 0 now resolves to a node, which is the wrong class for a texmap slot, so the slot
    // stays empty.
    ASSERT_EQ(load(b.pb(), chunk, {node}), IO_OK);
    EXPECT_EQ(b.pb()->GetTexmap(p_map), nullptr);
}

TEST_F(HostBlockSaveLoad, AFailedWriteIsReported) {
    ISave s;
    // A default block writes at least 36 bytes, the 16-byte header chunk plus the 20-byte p_count
    // chunk, so a 30-byte limit must make Save fail.
    s.SetWriteLimit(30);
    EXPECT_EQ(src.pb()->Save(&s), IO_ERROR);
}

} // namespace
