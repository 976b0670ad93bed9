// Bitmap parameters: the block keeps holders of its own, saves the picture's name and loads it
// back, and a clone's holder is the clone's.
#include <gtest/gtest.h>

#include <memory>

#include "BlockFixture.h"
#include "ByteBuilder.h"
#include "standins/host/PBBitmap.h"
#include "standins/host/RenderElement.h"
#include "standins/host/SaveLoad.h"

namespace {

using namespace hosttest;
using qktest::ByteBuilder;

// The picture is parameter 3 and the count is parameter 4. The saved chunks below write b_picture
// as the parameter ID.
enum : ParamID { b_picture = 3, b_count = 4 };

// A function-local static, so the descriptor is built once on first use and shared by every
// BitmapBlock. ID 5 and the count default of 2 show up again in the save header and the load
// checks.
ParamBlockDesc2& bitmapDesc() {
    static ParamBlockDesc2 d(5, "BitmapParams", 0, nullptr, P_AUTO_CONSTRUCT, 0,
                             {
                                 ParamDef(b_picture, "picture", TYPE_BITMAP, P_ANIMATABLE, 0),
                                 ParamDef(b_count, "count", TYPE_INT, 0, 0).Default(2),
                             });
    return d;
}

// An owner of one bitmap block, kept alive by a dependent until the test ends.
struct BitmapBlock {
    // keep becomes a dependent of the owner before the block is attached, so the owner outlives
    // every check. The new block names the owner and goes into reference 0, which sets
    // owner->pblock.
    BitmapBlock() : owner(new BlockOwner), keep(owner) {
        owner->ReplaceReference(0, CreateParameterBlock2(&bitmapDesc(), owner));
    }
    IParamBlock2* pb() const { return owner->pblock; }
    BlockOwner* owner;
    RecordingDependent keep;
};

// The holder only points at bm and does not own it; the tests pass locals that outlive their
// blocks.
PBBitmap holderOf(const char* name, Bitmap* bm = nullptr) {
    BitmapInfo info;
    info.SetName(name);
    PBBitmap h(info);
    h.bm = bm;
    return h;
}

class HostBitmapParam : public ::testing::Test {
protected:
    // Turning animation off and resetting the scene keeps a test that stops early from leaking
    // animate mode or scene objects into the next one.
    void TearDown() override {
        AnimateOff();
        GetCOREInterface()->ResetScene();
    }
};

TEST_F(HostBitmapParam, TheBlockKeepsItsOwnCopyOfTheHolder) {
    BitmapBlock b;
    EXPECT_EQ(b.pb()->GetBitmap(b_picture), nullptr) << "none by default";
    Bitmap loaded;
    auto given = std::make_unique<PBBitmap>(holderOf("maps/matte.png", &loaded));
    // SetValue is given a pointer, but the block stores a separate copy, which is why kept still
    // reads correctly after given is freed.
    ASSERT_TRUE(b.pb()->SetValue(b_picture, 0, given.get()));
    PBBitmap* kept = b.pb()->GetBitmap(b_picture);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, given.get());
    given.reset(); // the caller's holder may go
    EXPECT_STREQ(kept->bi.Name(), "maps/matte.png");
    EXPECT_EQ(kept->bm, &loaded);
    // The owner's last change notification names the picture parameter, so the set reached the
    // owner's NotifyRefChanged.
    EXPECT_EQ(b.owner->changed.back(), b_picture);

    // Never keyed, even while the host animates.
    AnimateOn();
    PBBitmap other = holderOf("other.png");
    // Set at time 100 with animate on, yet read back at time 0 with no key, so bitmap values are
    // never animated.
    b.pb()->SetValue(b_picture, 100, &other);
    EXPECT_EQ(b.pb()->GetKeyCount(b_picture), 0);
    EXPECT_STREQ(b.pb()->GetBitmap(b_picture, 0)->bi.Name(), "other.png");
    AnimateOff();

    // A bitmap holder handed to the int parameter is refused rather than converted.
    EXPECT_FALSE(b.pb()->SetValue(b_count, 0, &other)) << "not a bitmap parameter";
    PBBitmap* none = nullptr;
    // Passing a null holder clears the parameter.
    b.pb()->SetValue(b_picture, 0, none);
    EXPECT_EQ(b.pb()->GetBitmap(b_picture), nullptr);
}

// Builds one parameter chunk: ID 0x0002, a length that counts its own 6-byte header, then 10 bytes
// of parameter ID, type and key count 0, then the value. Worked: for "maps/matte.png" the value is
// 4+4+14 = 22 bytes, so the length is 38.
std::string bitmapChunk(const std::string& value) {
    ByteBuilder b;
    b.u16(0x0002).u32(uint32_t(6 + 10 + value.size())).u16(b_picture).i32(TYPE_BITMAP).u32(0);
    return b.raw(value).str();
}

TEST_F(HostBitmapParam, SavedAsThePicturesNameAndLoadedBack) {
    BitmapBlock src;
    Bitmap loaded;
    PBBitmap h = holderOf("maps/matte.png", &loaded);
    src.pb()->SetValue(b_picture, 0, &h);
    ISave s;
    ASSERT_EQ(src.pb()->Save(&s), IO_OK);
    // A present picture is written as flag 1, then the name length (14), then the name bytes with
    // no terminator. An absent picture is flag 0 alone.
    const std::string expected =
        bitmapChunk(ByteBuilder().u32(1).u32(14).raw("maps/matte.png").str());
    // The block header's length of 16 is its 6-byte chunk header plus 10 bytes, the first two of
    // which are the block ID 5.
    const std::string header = ByteBuilder().u16(0x0001).u32(16).u16(5).u32(1).u32(2).str();
    // Only the prefix is compared; the count parameter's chunk follows and is not checked here.
    EXPECT_EQ(s.Bytes().substr(0, header.size() + expected.size()), header + expected);

    BitmapBlock dst;
    ILoad l(s.Bytes());
    ASSERT_EQ(dst.pb()->Load(&l), IO_OK);
    PBBitmap* got = dst.pb()->GetBitmap(b_picture);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->bi.Name(), "maps/matte.png");
    EXPECT_EQ(got->bm, nullptr) << "the picture is loaded again, not saved";
    // The count still reads 2 after loading, so loading the picture chunk leaves the other
    // parameters alone.
    EXPECT_EQ(dst.pb()->GetInt(b_count), 2);

    // A block without a picture saves that and loads as none.
    BitmapBlock empty;
    ISave s2;
    ASSERT_EQ(empty.pb()->Save(&s2), IO_OK);
    // The empty picture chunk is searched for anywhere in the stream instead of at a fixed offset.
    EXPECT_NE(s2.Bytes().find(bitmapChunk(ByteBuilder().u32(0).str())), std::string::npos);
    ILoad l2(s2.Bytes());
    // dst still holds the picture from the first load, so this shows that a flag of 0 clears an
    // existing value.
    ASSERT_EQ(dst.pb()->Load(&l2), IO_OK);
    EXPECT_EQ(dst.pb()->GetBitmap(b_picture), nullptr);

    // Blocks saved before bitmaps were kept hold an empty reference handle: none.
    BitmapBlock old;
    PBBitmap h2 = holderOf("replaced.png");
    old.pb()->SetValue(b_picture, 0, &h2);
    // A bare -1 in the value position clears the earlier picture instead of being read as a flag.
    ILoad l3(bitmapChunk(ByteBuilder().i32(-1).str()));
    ASSERT_EQ(old.pb()->Load(&l3), IO_OK);
    EXPECT_EQ(old.pb()->GetBitmap(b_picture), nullptr);
}

// For every corrupt chunk Load reports IO_ERROR and the picture set beforehand survives, so a
// failed load never half-changes the parameter. The last case has length 20 = 6+10+4, holding a
// key count of 1 followed by a 0.
TEST_F(HostBitmapParam, CorruptBitmapValuesAreErrors) {
    const std::string cases[] = {
        bitmapChunk(ByteBuilder().u32(2).str()),                          // neither 0 nor 1
        bitmapChunk(ByteBuilder().u32(1).u32(0x7FFFFFFF).raw("a").str()), // name past the chunk
        bitmapChunk(""),                                                  // no value
        ByteBuilder()
            .u16(0x0002)
            .u32(6 + 10 + 4)
            .u16(b_picture)
            .i32(TYPE_BITMAP)
            .u32(1) // a key on a bitmap
            .u32(0)
            .str(),
    };
    for (const std::string& chunk : cases) {
        BitmapBlock b;
        PBBitmap h = holderOf("kept.png");
        b.pb()->SetValue(b_picture, 0, &h);
        ILoad l(chunk);
        EXPECT_EQ(b.pb()->Load(&l), IO_ERROR);
        ASSERT_NE(b.pb()->GetBitmap(b_picture), nullptr);
        EXPECT_STREQ(b.pb()->GetBitmap(b_picture)->bi.Name(), "kept.png");
    }
}

TEST_F(HostBitmapParam, ACloneHasItsOwnHolder) {
    BitmapBlock b;
    Bitmap loaded;
    PBBitmap h = holderOf("a.png", &loaded);
    b.pb()->SetValue(b_picture, 0, &h);
    // CloneRefHierarchy returns a new owner with nothing keeping it alive, hence keepCopy.
    auto* copy = static_cast<BlockOwner*>(CloneRefHierarchy(b.owner));
    RecordingDependent keepCopy(copy);
    PBBitmap* mine = b.pb()->GetBitmap(b_picture);
    PBBitmap* theirs = copy->pblock->GetBitmap(b_picture);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_STREQ(theirs->bi.Name(), "a.png");
    // The clone points at the same loaded Bitmap but holds its own name, so renaming through the
    // clone leaves the original's name unchanged.
    EXPECT_EQ(theirs->bm, &loaded) << "the same loaded picture";
    theirs->bi.SetName("changed.png");
    EXPECT_STREQ(mine->bi.Name(), "a.png");
}

} // namespace
