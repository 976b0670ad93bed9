// The host's image I/O stand-in: storage allocation and pixel access, the picture information
// and the error report.
#include "standins/host/bmm/BitmapIO.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Lets unique_ptr release storages through DeleteThis instead of delete.
struct Deleter {
    void operator()(BitmapStorage* s) const { s->DeleteThis(); }
};

// Width and height are narrowed to WORD, so 65535 is the largest size these tests can ask for.
BitmapInfo infoOf(int width, int height) {
    BitmapInfo info;
    info.SetWidth(static_cast<WORD>(width));
    info.SetHeight(static_cast<WORD>(height));
    info.SetType(BMM_TRUE_64);
    return info;
}

TEST(BitmapStorage, OnlyThe64BitTypeExists) {
    BitmapManager manager;
    std::unique_ptr<BitmapStorage, Deleter> s(BMMCreateStorage(&manager, BMM_TRUE_64));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Type(), 7);
    // Any type other than BMM_TRUE_64, here 6, gives no storage.
    EXPECT_EQ(BMMCreateStorage(&manager, 6), nullptr);
}

TEST(BitmapStorage, AllocationIsZeroFilledAndCanBeRefused) {
    BitmapManager manager;
    std::unique_ptr<BitmapStorage, Deleter> s(BMMCreateStorage(&manager, BMM_TRUE_64));
    BitmapInfo info = infoOf(3, 2);
    info.SetName("pic.qnimg");
    info.SetGamma(2.2f);
    ASSERT_EQ(s->Allocate(&info, &manager, BMM_OPEN_RW), 1);
    EXPECT_EQ(s->Width(), 3);
    EXPECT_EQ(s->Height(), 2);
    EXPECT_EQ(s->OpenMode(), BMM_OPEN_RW);
    EXPECT_EQ(s->bi.Gamma(), 2.2f);
    // Gamma is kept from the info, but the name is not.
    EXPECT_STREQ(s->bi.Name(), "") << "the name is not part of the picture's properties";
    BMM_Color_64 row[3];
    ASSERT_EQ(s->GetPixels(0, 1, 3, row), 1);
    for (const BMM_Color_64& p : row)
        EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0);

    BitmapInfo empty = infoOf(0, 5);
    // A zero width fails, and the storage's earlier pixels are dropped: width becomes 0.
    EXPECT_EQ(s->Allocate(&empty, &manager, BMM_OPEN_RW), 0);
    EXPECT_EQ(s->Width(), 0);
    EXPECT_EQ(s->GetPixels(0, 0, 1, row), 0) << "a failed allocation leaves no pixels";

    // The limit is in bytes. 3 × 2 pixels × 8 bytes each = 48, so 47 is refused and 48 is
    // accepted.
    manager.SetAllocationLimit(3 * 2 * 8 - 1);
    EXPECT_EQ(s->Allocate(&info, &manager, BMM_OPEN_RW), 0);
    manager.SetAllocationLimit(3 * 2 * 8);
    EXPECT_EQ(s->Allocate(&info, &manager, BMM_OPEN_RW), 1);
    BitmapInfo huge = infoOf(65535, 65535);
    // 65535 × 65535 pixels at 8 bytes each is far past the 48-byte limit. A null manager makes the
    // storage use the one it was created with, which still holds that limit.
    EXPECT_EQ(s->Allocate(&huge, nullptr, BMM_OPEN_RW), 0) << "the storage's own manager";
}

TEST(BitmapStorage, PixelAccessRefusesSegmentsOutsideTheImage) {
    BitmapManager manager;
    std::unique_ptr<BitmapStorage, Deleter> s(BMMCreateStorage(&manager, BMM_TRUE_64));
    BitmapInfo info = infoOf(4, 3);
    ASSERT_EQ(s->Allocate(&info, &manager, BMM_OPEN_RW), 1);
    const BMM_Color_64 put[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // Writes two pixels on row 1, at x = 2 and x = 3.
    ASSERT_EQ(s->PutPixels(2, 1, 2, put), 1);
    BMM_Color_64 got[4] = {};
    ASSERT_EQ(s->GetPixels(0, 1, 4, got), 1);
    // Pixel 1 was never written and is still zero from allocation.
    EXPECT_EQ(got[1].r, 0);
    EXPECT_EQ(got[2].a, 4);
    EXPECT_EQ(got[3].r, 5);
    EXPECT_EQ(got[3].a, 8);

    const struct {
        int x, y, count;
    } outside[] = {{-1, 0, 1}, {0, -1, 1}, {3, 0, 2}, {0, 3, 1},         {4, 0, 1},
                   {0, 0, 0},  {0, 0, -1}, {0, 0, 5}, {1, 2, 0x7fffffff}};
    for (const auto& o : outside) {
        BMM_Color_64 buffer[8] = {};
        EXPECT_EQ(s->GetPixels(o.x, o.y, o.count, buffer), 0)
            << o.x << "," << o.y << " " << o.count;
        EXPECT_EQ(s->PutPixels(o.x, o.y, o.count, buffer), 0)
            << o.x << "," << o.y << " " << o.count;
    }
    // A null buffer is refused.
    EXPECT_EQ(s->GetPixels(0, 0, 1, nullptr), 0);
    ASSERT_EQ(s->GetPixels(2, 1, 1, got), 1);
    EXPECT_EQ(got[0].r, 1) << "refused writes changed nothing";
}

TEST(BitmapInfo, CopyImageInfoKeepsTheName) {
    BitmapInfo from = infoOf(7, 9);
    from.SetName("a");
    from.SetFlags(MAP_HAS_ALPHA);
    from.SetAspect(2.0f);
    from.SetCustWidth(3);
    BitmapInfo to;
    to.SetName("b");
    // CopyImageInfo copies size, flags, aspect and custom width, but the destination keeps its own
    // name.
    to.CopyImageInfo(from);
    EXPECT_STREQ(to.Name(), "b");
    EXPECT_EQ(to.Width(), 7);
    EXPECT_EQ(to.Height(), 9);
    EXPECT_EQ(to.Flags(), MAP_HAS_ALPHA);
    EXPECT_EQ(to.Aspect(), 2.0f);
    EXPECT_EQ(to.CustWidth(), 3);
    to.ResetFlags(MAP_HAS_ALPHA);
    // ResetFlags clears only the given bits, which here leaves none.
    EXPECT_EQ(to.Flags(), 0u);
}

// Every override here does nothing, so the test below exercises only the error reporting BitmapIO
// itself provides.
class NullIO : public BitmapIO {
public:
    int ExtCount() override { return 0; }
    const char* Ext(int) override { return ""; }
    const char* LongDesc() override { return ""; }
    const char* ShortDesc() override { return ""; }
    const char* AuthorName() override { return ""; }
    const char* CopyrightMessage() override { return ""; }
    unsigned int Version() override { return 0; }
    int Capability() override { return 0; }
    void ShowAbout(HWND) override {}
    BOOL ShowControl(HWND, DWORD) override { return FALSE; }
    BMMRES GetImageInfo(BitmapInfo*) override { return BMMRES_SUCCESS; }
    BitmapStorage* Load(BitmapInfo*, BitmapManager*, BMMRES*) override { return nullptr; }
    BMMRES OpenOutput(BitmapInfo*, Bitmap*) override { return BMMRES_SUCCESS; }
    BMMRES Write(int) override { return BMMRES_SUCCESS; }
    int Close(int) override { return 1; }
};

TEST(BitmapIO, ErrorReportRecordsTheLastErrorAndAnswersNull) {
    NullIO io;
    EXPECT_EQ(io.LastImageIOError().count, 0);
    BitmapInfo info;
    info.SetName("x.qnimg");
    // Reporting always returns null. Each report raises count by one and replaces the other
    // fields.
    EXPECT_EQ(io.ProcessImageIOError(&info, 13), nullptr);
    EXPECT_EQ(io.LastImageIOError().count, 1);
    EXPECT_FALSE(io.LastImageIOError().generic);
    EXPECT_EQ(io.LastImageIOError().number, 13);
    EXPECT_EQ(io.LastImageIOError().fileName, "x.qnimg");
    EXPECT_EQ(io.ProcessImageIOError(&info), nullptr);
    // With no error number the report is marked generic and its number is 0.
    EXPECT_TRUE(io.LastImageIOError().generic);
    EXPECT_EQ(io.LastImageIOError().number, 0);
    EXPECT_EQ(io.ProcessImageIOError(nullptr, "disk gone"), nullptr);
    EXPECT_FALSE(io.LastImageIOError().generic);
    EXPECT_EQ(io.LastImageIOError().message, "disk gone");
    // The message form with null info leaves the file name empty.
    EXPECT_EQ(io.LastImageIOError().fileName, "");
    EXPECT_EQ(io.LastImageIOError().count, 3);
    EXPECT_EQ(io.OpenMode(), BMM_NOT_OPEN);
}

} // namespace
