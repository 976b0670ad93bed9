// The renderer's colour-element template on its own: host operations, the renderer face, the
// region-channel interface and the channel operations.
#include <cstring>
#include <memory>

#include <limits>

#include <gtest/gtest.h>

#include "plugins/maskpass/ChannelValueSizes.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "tests/plugins/maskpass/TestElements.h"

namespace {

using QUtils::ChannelColor;
using namespace maskpasstest;

// Elements are released through their own DeleteThis rather than delete, so the unique_ptr must
// call it.
struct ElementDeleter {
    void operator()(TestColorElement* e) const { e->DeleteThis(); }
};
using ElementPtr = std::unique_ptr<TestColorElement, ElementDeleter>;

// Wrapping each new element in ElementPtr releases it at scope end, even when an ASSERT returns
// early from the test.
ElementPtr make(BlockKind kind) {
    return ElementPtr(newTestElement(kind));
}

// EXPECT_FLOAT_EQ allows a few units in the last place, so products like 2.5f * 2 compare equal
// without bit-exact results.
void expectColour(const ChannelColor& c, float r, float g, float b) {
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
}

TEST(ColorElement, ConstructionNamesTheElementAndAnswersTheHost) {
    ElementPtr e = make(kFullBlock);
    ASSERT_NE(e->GetParamBlock(0), nullptr);
    EXPECT_STREQ(e->ElementName(), "FullColorElement");
    EXPECT_EQ(e->GetName(), "FullColorElement");
    TSTR name;
    e->GetClassName(name);
    EXPECT_EQ(name, "FullColorElement");
    EXPECT_EQ(e->ClassID(), Class_ID(0x1234, 1));
    EXPECT_EQ(e->SuperClassID(), RENDER_ELEMENT_CLASS_ID);
    EXPECT_EQ(e->NumSubs(), 1);
    // The single sub-anim is the parameter block itself; index 1 is past NumSubs, so it gives
    // null.
    EXPECT_EQ(e->SubAnim(0), e->GetParamBlock(0));
    EXPECT_EQ(e->SubAnim(1), nullptr);
    EXPECT_EQ(e->SubAnimName(0), "Test track");
    EXPECT_EQ(e->SubAnimName(1), "");
    EXPECT_EQ(e->NumRefs(), 1);
    EXPECT_EQ(e->GetReference(1), nullptr);
    EXPECT_EQ(e->GetParamBlock(7), e->GetParamBlock(0)) << "the block whatever the index";
    EXPECT_EQ(e->GetParamBlockByID(0), e->GetParamBlock(0));
    EXPECT_EQ(e->GetParamBlockByID(3), nullptr);
    // A new element is not registered with any core until registerChannel runs.
    EXPECT_EQ(e->registeredFlag(), 0);
    EXPECT_EQ(e->BlendOnMultipass(), TRUE);
    EXPECT_EQ(e->AtmosphereApplied(), TRUE);
    EXPECT_EQ(e->ShadowsApplied(), FALSE);
    EXPECT_EQ(e->getValueType(), QUtils::CHANNEL_VALUE_COLOR);
    EXPECT_EQ(e->reserved16(), 0);
    EXPECT_EQ(e->CreateParamDialog(nullptr), nullptr);
}

// The casts matter: with several bases, each face's address can differ from e.get(), so each id
// must return the pointer of one exact face.
TEST(ColorElement, InterfacesByThirtyTwoBitId) {
    ElementPtr e = make(kFullBlock);
    EXPECT_EQ(e->GetInterface(ULONG(0x42DB2D43)),
              static_cast<void*>(static_cast<QUtils::QuonRenderElementBase*>(e.get())));
    for (ULONG id : {0x66B073EAu, 0xEFFEEFFEu, 0x2F96F73u})
        EXPECT_EQ(e->GetInterface(id), static_cast<void*>(static_cast<MaxRenderElement*>(e.get())))
            << std::hex << id;
    // An id one above the base face's id answers null, so ids must match exactly.
    EXPECT_EQ(e->GetInterface(ULONG(0x42DB2D44)), nullptr);
}

// The setters write straight into the block (enabled at index 0, filter at 1, name at 4), and the
// getters read them back from there.
TEST(ColorElement, SwitchesLiveInTheBlock) {
    ElementPtr e = make(kFullBlock);
    IParamBlock2* pb = e->GetParamBlock(0);
    e->SetEnabled(FALSE);
    EXPECT_EQ(pb->GetInt(0), 0);
    EXPECT_EQ(e->IsEnabled(), FALSE);
    EXPECT_EQ(e->isEnabled(), 0);
    e->SetFilterEnabled(TRUE);
    EXPECT_EQ(pb->GetInt(1), 1);
    EXPECT_EQ(e->IsFilterEnabled(), TRUE);
    e->SetElementName("Mattes");
    EXPECT_STREQ(pb->GetStr(4), "Mattes");
    EXPECT_STREQ(e->getChannelName(), "Mattes");
}

// An empty name stays empty; only a block without a name parameter gives a null ElementName and
// "<Unknown>".
TEST(ColorElement, ChannelNameIsTheEmptyTextOrUnknownWithoutName) {
    ElementPtr full = make(kFullBlock);
    full->SetElementName("");
    EXPECT_STREQ(full->getChannelName(), "");
    ElementPtr bare = make(kBareBlock);
    EXPECT_EQ(bare->ElementName(), nullptr);
    EXPECT_STREQ(bare->getChannelName(), "<Unknown>");
}

// The bare block lacks the filter-object and multiplier parameters, so renderBegin and frameBegin
// fall back to switch 0, filter on and multiplier 1.
TEST(ColorElement, BlockWithoutFilterObjectOrMultiplierFallsBack) {
    ElementPtr e = make(kBareBlock);
    QUtils::QuonCore core;
    QUtils::QuonElementCore elements(core);
    e->renderBegin(0);
    e->frameBegin(&elements);
    EXPECT_EQ(e->filterObjectSwitch(), 0);
    EXPECT_EQ(e->filterSwitch(), 1) << "filterOn missing";
    EXPECT_FLOAT_EQ(e->multiplier(), 1.0f);
    ChannelColor v{0.25f, 0.5f, 0.75f};
    ScaleFilter filter;
    // With filterObjectSwitch at 0 the filter is never called, so v keeps its values.
    e->filterValue(&v, 0, &filter, 0, 3.0f, 1.0f);
    EXPECT_EQ(filter.calls, 0);
    expectColour(v, 0.25f, 0.5f, 0.75f);
}

TEST(ColorElement, HooksCacheTheBlockAndTheCore) {
    ElementPtr e = make(kFullBlock);
    QUtils::QuonCore core;
    QUtils::QuonElementCore elements(core);
    elements.channelValue = 0xC0FE;
    elements.frameChannelValue = 0xF00D;
    IParamBlock2* pb = e->GetParamBlock(0);
    // In animate mode SetValue makes keys: value 1.0 at tick 0 and 3.0 at tick 1000.
    AnimateOn();
    pb->SetValue(21, 0, 1.0f);
    pb->SetValue(21, 1000, 3.0f);
    AnimateOff();
    ASSERT_EQ(pb->GetKeyCount(21), 2);
    // Setting parameter 1 turns the filter switch on, and renderBegin caches it.
    pb->SetValue(1, 0, 1);

    // activate sets the active flag, and renderBegin clears it again.
    e->activate(&elements);
    EXPECT_EQ(e->activeFlag(), 1);
    e->renderBegin(0);
    EXPECT_EQ(e->activeFlag(), 0);
    EXPECT_EQ(e->filterObjectSwitch(), 1);
    EXPECT_EQ(e->filterSwitch(), 1);

    // The time is truncated to tick 500, halfway between the keys, where the expected multiplier
    // is 2.0, the midpoint of 1.0 and 3.0.
    core.getFrameData().frameTime = 500.9; // read at tick 500
    e->frameBegin(&elements);
    EXPECT_FLOAT_EQ(e->multiplier(), 2.0f);
    EXPECT_EQ(e->frameValue(), 0xF00Du);

    // A time too large for a tick is read at tick 0, which gives the first key's 1.0.
    core.getFrameData().frameTime = 1e300; // beyond any tick: read at 0
    e->frameBegin(&elements);
    EXPECT_FLOAT_EQ(e->multiplier(), 1.0f);

    // Registration caches the core's channelValue and takes the next list slot: index 0 for the
    // first element.
    e->registerChannel(&elements);
    EXPECT_EQ(e->registeredFlag(), 1);
    EXPECT_EQ(e->coreValue(), 0xC0FEu);
    EXPECT_EQ(e->channelIndex(), 0);
    e->activate(&elements);
    // renderEnd clears both the active and the registered flag.
    e->renderEnd(&elements);
    EXPECT_EQ(e->activeFlag(), 0);
    EXPECT_EQ(e->registeredFlag(), 0);
}

// Each registration appends the element's callback face in call order, and its channel index is
// its position in the list.
TEST(ColorElement, RegistrationAppendsToTheCoresList) {
    ElementPtr a = make(kFullBlock);
    ElementPtr b = make(kBareBlock);
    QUtils::QuonCore core;
    QUtils::QuonElementCore elements(core);
    a->registerChannel(&elements);
    b->registerChannel(&elements);
    QUtils::RegionChannelList& list = elements.getRegionChannels();
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.callbacks[0], static_cast<QUtils::RegionChannelCallback*>(a.get()));
    EXPECT_EQ(list.callbacks[1], static_cast<QUtils::RegionChannelCallback*>(b.get()));
    EXPECT_EQ(b->channelIndex(), 1);
    // With a null core, registration is skipped and the list keeps its two entries.
    a->registerChannel(nullptr); // no core: nothing to register in
    EXPECT_EQ(list.count, 2);
}

// SetPBBitmap always stores a copy in the block, but it refreshes the cached output bitmap only
// while the element is registered.
TEST(ColorElement, BitmapRefreshesTheCacheOnlyWhileRegistered) {
    ElementPtr e = make(kFullBlock);
    Bitmap first, second;
    PBBitmap holder;
    holder.bm = &first;
    PBBitmap* h = &holder;
    e->SetPBBitmap(h);
    EXPECT_EQ(e->cachedOutputBitmap(), nullptr) << "not registered yet";
    PBBitmap* got = nullptr;
    e->GetPBBitmap(got);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, &holder) << "the block keeps its own copy";
    EXPECT_EQ(got->bm, &first);

    QUtils::QuonCore core;
    QUtils::QuonElementCore elements(core);
    // Registering picks up the bitmap already held in the block.
    e->registerChannel(&elements);
    EXPECT_EQ(e->cachedOutputBitmap(), &first);
    EXPECT_EQ(e->getBitmap(), &first);
    holder.bm = &second;
    e->SetPBBitmap(h);
    EXPECT_EQ(e->getBitmap(), &second);
    // After renderEnd the element is unregistered, so clearing the block's bitmap leaves the cache
    // pointing at second.
    e->renderEnd(&elements);
    PBBitmap* none = nullptr;
    e->SetPBBitmap(none);
    EXPECT_EQ(e->getBitmap(), &second) << "unregistered: the cache stays";
}

TEST(ColorElement, RegionChannelInterface) {
    ElementPtr e = make(kFullBlock);
    QUtils::RegionChannelCallback* cb = e.get();
    PluginInterface* face = cb->findInterface(2006100601);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, static_cast<QUtils::QuonRegionChannelCallback*>(e.get()));
    EXPECT_EQ(face->getInterfaceID(), 2006100601u);
    EXPECT_EQ(face->getPluginBase(), static_cast<PluginBase*>(cb));
    EXPECT_EQ(face->reservedQuery(), 0);
    // release does nothing, so face stays usable afterwards.
    face->release(); // the base's releaseInterface: nothing happens
    // An id with high bits set does not match, so the comparison uses all 64 bits.
    EXPECT_EQ(cb->findInterface((uint64_t(1) << 32) | 2006100601u), nullptr);
    EXPECT_EQ(cb->findInterface(0xFFFF0002), nullptr);

    // Interfaces added to the list are never found: only the element's own id answers.
    struct Other : PluginInterface {
        PluginInterfaceID getInterfaceID() override { return 42; }
        PluginBase* getPluginBase() override { return nullptr; }
    } other;
    // addInterface reports one entry, but findInterface ignores the list.
    ASSERT_EQ(cb->addInterface(&other, 0), 1);
    EXPECT_EQ(cb->findInterface(42), nullptr);

    const uint32_t source[4] = {1, 2, 3, 4};
    uint32_t destination[4] = {9, 9, 9, 9};
    // The first three words are copied from source, and the last argument is written into the
    // fourth: {1, 2, 3, 77}.
    e->copyRegionInfo(0, 0, source, destination, 77);
    EXPECT_EQ(destination[0], 1u);
    EXPECT_EQ(destination[1], 2u);
    EXPECT_EQ(destination[2], 3u);
    EXPECT_EQ(destination[3], 77u);
}

TEST(ColorElement, ChannelValueOperations) {
    ElementPtr e = make(kFullBlock);
    QUtils::QuonCore core;
    QUtils::QuonElementCore elements(core);
    e->renderBegin(0);
    e->frameBegin(&elements); // multiplier 2.5

    ChannelColor buffer[4];
    for (ChannelColor& c : buffer)
        c = {7, 7, 7};
    // Only the first n = 3 values are zeroed.
    e->clearValues(buffer, 3);
    expectColour(buffer[0], 0, 0, 0);
    expectColour(buffer[2], 0, 0, 0);
    expectColour(buffer[3], 7, 7, 7); // n values only

    ChannelColor v{5, 5, 5};
    e->clearValue(&v, 0);
    expectColour(v, 0, 0, 0);
    const ChannelColor sample{1, 2, 4};
    // Each call adds multiplier times the sample: two calls give 2 × 2.5 × {1, 2, 4} = {5, 10,
    // 20}.
    e->sampleValue(&v, &sample);
    e->sampleValue(&v, &sample);
    expectColour(v, 5, 10, 20);

    ChannelColor acc{1, 1, 1};
    // The accumulation adds sample times weight per channel: {1 + 1×0.5, 1 + 2×0.25, 1 + 4×2} =
    // {1.5, 1.5, 9}.
    e->accumulate(&acc, &sample, ChannelColor{0.5f, 0.25f, 2}, 1, 1); // flag and mode ignored
    expectColour(acc, 1.5f, 1.5f, 9);
    const ChannelColor factor{2, 0, -1};
    // multiply scales per channel: {1.5×2, 1.5×0, 9×−1} = {3, 0, −9}.
    e->multiply(&acc, &factor, 0);
    expectColour(acc, 3, 0, -9);

    ScaleFilter filter;
    ChannelColor f{1, 2, 3};
    // The expected values equal each channel times 2.0 plus 0.5: {1, 2, 3} gives {2.5, 4.5, 6.5}.
    e->filterValue(&f, 0, &filter, 0, 2.0f, 0.5f);
    expectColour(f, 2.5f, 4.5f, 6.5f);
    e->filterValue(&f, 0, nullptr, 0, 2.0f, 0.5f); // no filter object: nothing
    expectColour(f, 2.5f, 4.5f, 6.5f);
}

TEST(ColorElement, ReadPixel) {
    ElementPtr e = make(kFullBlock);
    IParamBlock2* pb = e->GetParamBlock(0);
    PixelBuffer accumulated(3), filtered(3);
    accumulated.pixels[1] = {2, 4, 6};
    accumulated.weight = 2.0f;
    filtered.pixels[1] = {0.5f, 0.25f, 0.125f};

    // With the filter switch off, readPixel divides the accumulated pixel by its weight: {2, 4, 6}
    // / 2 = {1, 2, 3}.
    pb->SetValue(1, 0, 0);
    e->renderBegin(0);
    ChannelColor out{-1, -1, -1};
    e->readPixel(0, 0, &out, &accumulated, &filtered, 0, 1);
    expectColour(out, 1, 2, 3);
    e->readPixel(0, 0, nullptr, &accumulated, &filtered, 0, 1); // no out: nothing written
    out = {-1, -1, -1};
    e->readPixel(0, 0, &out, nullptr, &filtered, 0, 1);
    expectColour(out, -1, -1, -1); // the accumulation buffer is needed
    // A pixel no sample reached has no weight: black, never infinite or NaN.
    for (float w : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        accumulated.weight = w;
        out = {-1, -1, -1};
        e->readPixel(0, 0, &out, &accumulated, &filtered, 0, 1);
        expectColour(out, 0, 0, 0);
    }
    accumulated.weight = 2.0f;

    pb->SetValue(1, 0, 1);
    // renderBegin must run again because readPixel uses the switch cached there, not the block's
    // current value.
    e->renderBegin(0);
    e->readPixel(0, 0, &out, &accumulated, &filtered, 0, 1);
    // With the filter on, the filtered pixel is copied as it is, and the weight is ignored.
    expectColour(out, 0.5f, 0.25f, 0.125f);
    out = {-1, -1, -1};
    e->readPixel(0, 0, &out, &accumulated, nullptr, 0, 1);
    expectColour(out, -1, -1, -1); // the filtered buffer is needed
}

TEST(ColorElement, ValueSizesTable) {
    const int expected[] = {0, 4, 12, 8, 4, 12};
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(maskpass::channelValueSize(t), expected[t]) << t;
    // Types outside 0 to 5, above or below, give size 0.
    EXPECT_EQ(maskpass::channelValueSize(6), 0);
    EXPECT_EQ(maskpass::channelValueSize(-1), 0);
}

// Clone builds its own block with the same values, points reference 0 at it and starts
// unregistered.
TEST(ColorElement, CloneCopiesTheBlock) {
    ElementPtr e = make(kFullBlock);
    e->GetParamBlock(0)->SetValue(21, 0, 4.0f);
    e->SetElementName("Original");
    RemapDir remap;
    ElementPtr copy(static_cast<TestColorElement*>(e->Clone(remap)));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetParamBlock(0), nullptr);
    EXPECT_NE(copy->GetParamBlock(0), e->GetParamBlock(0));
    EXPECT_EQ(copy->GetReference(0), copy->GetParamBlock(0));
    EXPECT_FLOAT_EQ(copy->GetParamBlock(0)->GetFloat(21), 4.0f);
    EXPECT_STREQ(copy->ElementName(), "Original");
    EXPECT_EQ(copy->registeredFlag(), 0);
}

// While a map is open, each block change records the changed parameter's index in the map.
TEST(ColorElement, BlockChangesInvalidateTheOpenMap) {
    ElementPtr e = make(kFullBlock);
    IParamBlock2* pb = e->GetParamBlock(0);
    IParamMap2* map = CreateRParamMap2(0, pb, nullptr, nullptr, 0, "t", 0, nullptr, nullptr, 0);
    map->ClearRecord();
    pb->SetValue(3, 0, 1);
    ASSERT_FALSE(map->Invalidations().empty());
    EXPECT_EQ(map->Invalidations().back(), 3);
    DestroyRParamMap2(map);
    pb->SetValue(2, 0, 0); // no map: nothing to invalidate
}

TEST(ColorElement, DestroyedThroughAnyFace) {
    // Each face's destructor destroys the whole element, down to its most derived class (the
    // sanitizer build checks that nothing of it is left).
    const int before = TestColorElement::destroyed;
    // Each delete goes through a different base, and the counter shows the most derived destructor
    // ran each time.
    delete static_cast<QUtils::RegionChannelCallback*>(newTestElement(kFullBlock));
    EXPECT_EQ(TestColorElement::destroyed, before + 1) << "through RegionChannelCallback";
    delete static_cast<QUtils::QuonRenderElementBase*>(newTestElement(kFullBlock));
    EXPECT_EQ(TestColorElement::destroyed, before + 2) << "through QuonRenderElementBase";
    delete static_cast<QUtils::QuonRegionChannelCallback*>(newTestElement(kBareBlock));
    EXPECT_EQ(TestColorElement::destroyed, before + 3) << "through QuonRegionChannelCallback";
}

} // namespace
