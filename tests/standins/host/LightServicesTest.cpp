// Lights' host services: the exclusion list's chunk data, the light descriptor's base update,
// the tone-operator core interface and the environment slot.
#include <cstring>
#include <gtest/gtest.h>

#include "standins/host/Environment.h"
#include "standins/host/INode.h"
#include "standins/host/Interface.h"
#include "standins/host/LightObject.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/ToneOperator.h"
#include "tests/support/ByteBuilder.h"

namespace {

// The empty name checks that a zero-length entry still round-trips as its own terminator.
TEST(ExclList, SavesFlagsCountAndNamesAndReadsThemBack) {
    ExclList list;
    list.SetFlags(ExclList::kInclude);
    list.Append("Box01");
    list.Append("");
    ISave s;
    // Save writes inside chunk 0x200, so the load side must open that chunk before reading.
    s.BeginChunk(0x200);
    ASSERT_EQ(list.Save(&s), IO_OK);
    s.EndChunk();

    ILoad l(s.Bytes());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    // Flags, count, then each name with its terminator, little-endian.
    const std::string expected = qktest::ByteBuilder().u32(1).u32(2).raw("Box01").u8(0).u8(0).str();
    // Flags 1, count 2, the six bytes of "Box01" with its zero, then one zero for the empty name:
    // 4 + 4 + 6 + 1 = 15 bytes.
    ASSERT_EQ(l.CurChunkLength(), expected.size());
    std::string raw(expected.size(), '\0');
    ULONG read = 0;
    ASSERT_EQ(l.Read(raw.data(), ULONG(raw.size()), &read), IO_OK);
    EXPECT_EQ(raw, expected);
    l.CloseChunk();

    // A second ILoad starts again at the beginning of the same bytes, now read through Load.
    ILoad again(s.Bytes());
    ASSERT_EQ(again.OpenChunk(), IO_OK);
    ExclList back;
    ASSERT_EQ(back.Load(&again), IO_OK);
    again.CloseChunk();
    EXPECT_EQ(back.Flags(), ExclList::kInclude);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0], "Box01");
    EXPECT_EQ(back[1], "");
}

TEST(ExclList, ShortOrOverpromisingDataIsAnErrorAndChangesNothing) {
    // Each case writes flags 0 and a name count: 3 promises more names than the single "only"
    // supplies, and 0xFFFFFFFF promises far more than the chunk holds.
    const uint32_t cases[][2] = {{0, 3}, {0, 0xFFFFFFFFu}};
    for (const auto& words : cases) {
        ISave s;
        s.BeginChunk(0x200);
        ULONG written = 0;
        s.Write(words, sizeof words, &written);
        s.WriteCString("only");
        s.EndChunk();
        ILoad l(s.Bytes());
        ASSERT_EQ(l.OpenChunk(), IO_OK);
        ExclList list;
        list.Append("kept");
        // On IO_ERROR the list keeps the entry it had before Load.
        EXPECT_EQ(list.Load(&l), IO_ERROR);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list[0], "kept");
    }
    // Not even the flags.
    ISave s;
    s.BeginChunk(0x200);
    // Two bytes, fewer than the four the flags need.
    const uint16_t half = 1;
    ULONG written = 0;
    s.Write(&half, sizeof half, &written);
    s.EndChunk();
    ILoad l(s.Bytes());
    ASSERT_EQ(l.OpenChunk(), IO_OK);
    ExclList list;
    EXPECT_EQ(list.Load(&l), IO_ERROR);
}

TEST(ObjLightDesc, BaseUpdateRecordsTheNodesTransformAndItsInverse) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* n = ip->CreateObjectNode(new TargetObject);
    n->SetNodeTM(0, TransMatrix(Point3(1.0f, 2.0f, 3.0f)));
    ObjLightDesc desc(n);
    RendContext rc;
    // Update returns 1, taking lightToWorld from the node's transform and worldToLight as its
    // inverse, so the translation (1,2,3) comes back negated.
    EXPECT_EQ(desc.Update(0, rc, nullptr, TRUE, FALSE), 1);
    EXPECT_EQ(desc.lightToWorld.GetTrans(), Point3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(desc.worldToLight.GetTrans(), Point3(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(desc.GetExclList(), nullptr);
    EXPECT_EQ(desc.GetInterface(Interface_ID(1, 2)), nullptr);
    // Reset again so the node does not reach later tests.
    ip->ResetScene();
}

TEST(ToneOperatorInterface, IsACoreInterfaceWithoutAnOperatorAtFirst) {
    auto* tone = dynamic_cast<ToneOperatorInterface*>(GetCOREInterface(TONE_OPERATOR_INTERFACE));
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->GetID(), Interface_ID(0x1563269c, 0x7ec41d84));
    EXPECT_EQ(tone->GetToneOperator(), nullptr);
    // An id with no core interface registered yields null.
    EXPECT_EQ(GetCOREInterface(Interface_ID(1, 1)), nullptr);
}

TEST(Environment, SlotAndSwitchHoldWhatWasSet) {
    EXPECT_EQ(GetEnvironmentMap(), nullptr);
    EXPECT_EQ(GetUseEnvironmentMap(), FALSE);
    SetUseEnvironmentMap(TRUE);
    EXPECT_EQ(GetUseEnvironmentMap(), TRUE);
    // The switch is global, so it is set back to FALSE for later tests.
    SetUseEnvironmentMap(FALSE);
}

} // namespace
