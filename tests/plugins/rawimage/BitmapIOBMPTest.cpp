// The image reader: what it answers the host, the size query, the load into 16-bit RGBA.
#include "RawBytes.h"
#include "TempDir.h"
#include "plugins/rawimage/BitmapIO_BMP.h"
#include "plugins/rawimage/PixelConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace rawtest;
using qktest::ByteBuilder;

namespace {

// Storage from the reader is released through DeleteThis, not delete.
struct StorageDeleter {
    void operator()(BitmapStorage* s) const { s->DeleteThis(); }
};
using StoragePtr = std::unique_ptr<BitmapStorage, StorageDeleter>;

// A three-float region tag.
ByteBuilder& region(ByteBuilder& b, int32_t id, int x, int y, int width, int height,
                    const std::vector<float>& values, int32_t type = 0x102) {
    // The length field is the 40-byte header, ten 32-bit fields, plus four bytes per float: three
    // floats make 52.
    tagHeader(
        b, {type, 40 + static_cast<int32_t>(values.size() * 4), id, x, y, width, height, 0, 0, 0});
    for (float v : values)
        b.f32(v);
    return b;
}

// A size tag carries only the header, with width and height in its third and fourth fields.
ByteBuilder& sizeTag(ByteBuilder& b, int width, int height) {
    return tagHeader(b, {0x100, 40, width, height, 0, 0, 0, 0, 0, 0});
}

class QNImgReader : public ::testing::Test {
protected:
    // Each write gets a fresh numbered file, so one test can write several images without
    // overwriting.
    std::string write(const std::string& bytes) {
        const std::string name = dir.file("image" + std::to_string(files++) + ".qnimg");
        qktest::writeFile(name, bytes);
        return name;
    }
    StoragePtr load(const std::string& name, BMMRES* status = nullptr) {
        info.SetName(name.c_str());
        BMMRES ignored;
        // A throwaway status stands in when the caller passes none, so Load always has somewhere
        // to write.
        return StoragePtr(reader.Load(&info, &manager, status ? status : &ignored));
    }
    BMM_Color_64 pixel(BitmapStorage& s, int x, int y) {
        // The pixel starts at 1s so that a failed or partial read shows up.
        BMM_Color_64 p = {1, 1, 1, 1};
        EXPECT_EQ(s.GetPixels(x, y, 1, &p), 1);
        return p;
    }

    qktest::TempDir dir;
    int files = 0;
    BitmapIO_BMP reader;
    BitmapInfo info;
    BitmapManager manager;
};

TEST_F(QNImgReader, AnswersTheHostsQueries) {
    EXPECT_EQ(reader.ExtCount(), 1);
    EXPECT_STREQ(reader.Ext(0), "qnimg");
    EXPECT_STREQ(reader.Ext(1), "");
    EXPECT_STREQ(reader.LongDesc(), "Quon image format");
    EXPECT_STREQ(reader.ShortDesc(), "QNImg");
    EXPECT_NE(reader.AuthorName(), nullptr);
    EXPECT_NE(reader.CopyrightMessage(), nullptr);
    EXPECT_EQ(reader.Version(), 100u);
    EXPECT_EQ(reader.Capability(), 5);
}

// Only the first size tag counts, so 640 × 480 wins over the later 10 × 10. Aspect, gamma and
// custom width set beforehand are overwritten with 1, 1 and 0, and the second call succeeding
// shows the file was released by the first.
TEST_F(QNImgReader, ImageInformationComesFromTheFirstSizeTag) {
    ByteBuilder b;
    fileHeader(b);
    sizeTag(b, 640, 480);
    sizeTag(b, 10, 10);
    info.SetName(write(b.str()).c_str());
    info.SetAspect(2.0f);
    info.SetGamma(2.2f);
    info.SetCustWidth(5);
    ASSERT_EQ(reader.GetImageInfo(&info), BMMRES_SUCCESS);
    EXPECT_EQ(info.Width(), 640);
    EXPECT_EQ(info.Height(), 480);
    EXPECT_EQ(info.Aspect(), 1.0f);
    EXPECT_EQ(info.Gamma(), 1.0f);
    EXPECT_TRUE(info.Flags() & MAP_HAS_ALPHA);
    EXPECT_EQ(info.Type(), BMM_TRUE_64);
    EXPECT_EQ(info.Type(), 7);
    EXPECT_EQ(info.CustWidth(), 0);
    EXPECT_EQ(info.CustHeight(), 0);
    EXPECT_EQ(reader.LastImageIOError().count, 0);
    EXPECT_EQ(reader.GetImageInfo(&info), BMMRES_SUCCESS) << "the file was closed";
}

// A missing file gives the generic error and records the name; a file with no size tag, or with
// another magic, gives error 13 instead. Every failure adds one to the count, three in all.
TEST_F(QNImgReader, ImageInformationErrors) {
    ByteBuilder noSize;
    fileHeader(noSize);
    tagHeader(noSize, {0x101, 40, 1, 2, 3, 0, 0, 0, 0, 0});
    ByteBuilder magic;
    magic.raw("KTQX").i32(1).i32(2).fill(20);
    sizeTag(magic, 4, 4);

    info.SetName(dir.file("missing.qnimg").c_str());
    EXPECT_EQ(reader.GetImageInfo(&info), BMMRES_ERRORTAKENCARE);
    EXPECT_TRUE(reader.LastImageIOError().generic);
    EXPECT_EQ(reader.LastImageIOError().fileName, dir.file("missing.qnimg"));

    for (const std::string& bytes : {noSize.str(), magic.str()}) {
        info.SetName(write(bytes).c_str());
        EXPECT_EQ(reader.GetImageInfo(&info), BMMRES_ERRORTAKENCARE);
        EXPECT_FALSE(reader.LastImageIOError().generic);
        EXPECT_EQ(reader.LastImageIOError().number, 13);
    }
    EXPECT_EQ(reader.LastImageIOError().count, 3);
}

// toWord scales by 65535 and truncates, clamping to [0, 65535], with NaN giving 0: 0.25 × 65535 =
// 16383.75 becomes 16383. meanToWord clamps each component before averaging: (2, −1, NaN) becomes
// (1, 0, 0), whose mean of 1/3 gives 21845.
TEST(QNImgPixelConvert, SixteenBitComponents) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float value;
        WORD expected;
    } cases[] = {{0.25f, 16383}, {0.5f, 32767},
                 {1.0f, 65535},  {1.5f, 65535},
                 {-0.2f, 0},     {0.0f, 0},
                 {nan, 0},       {std::numeric_limits<float>::infinity(), 65535}};
    for (const auto& c : cases)
        EXPECT_EQ(rawimage::toWord(c.value), c.expected) << c.value;
    EXPECT_EQ(rawimage::meanToWord(0.25f, 0.5f, 0.75f), 32767);
    EXPECT_EQ(rawimage::meanToWord(1.0f, 1.0f, 1.0f), 65535);
    EXPECT_EQ(rawimage::meanToWord(2.0f, -1.0f, nan), 21845);
}

// Channel 1 is colour and channel 2 is alpha, taken as the mean of a region's three floats. At (1,
// 0) the alpha floats (NaN, 1, 1) become (0, 1, 1), mean 2/3, so alpha is 43690. The alpha region
// is two pixels wide, so (2, 0) keeps alpha 0. Channels 126 and 125 set only (1, 1). Every pixel
// not covered stays 0.
TEST_F(QNImgReader, LoadComposesColourAndAlphaRegions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ByteBuilder b;
    fileHeader(b);
    // A colour region before the size is skipped.
    region(b, 1, 0, 0, 1, 1, {1, 1, 1});
    sizeTag(b, 3, 2);
    sizeTag(b, 100, 100);
    region(b, 1, 0, 0, 3, 1, {0.25f, 0.5f, 1.0f, 1.5f, -0.2f, 0.0f, nan, nan, nan});
    region(b, 2, 0, 0, 2, 1, {0.25f, 0.5f, 0.75f, nan, 1.0f, 1.0f});
    // Other channels and other region types leave the picture alone.
    region(b, 4, 0, 0, 3, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    tagHeader(b, {0x104, 40 + 12, 1, 0, 0, 3, 1, 0, 0, 0}).f32(1).f32(1).f32(1);
    tagHeader(b, {0x103, 40 + 24, 2, 0, 0, 3, 1, 0, 0, 0}).fill(24, 0x3f);
    // Channels 126 and 125 are colour and alpha as well.
    region(b, 126, 1, 1, 1, 1, {0.5f, 0.5f, 0.5f});
    region(b, 125, 1, 1, 1, 1, {1.0f, 1.0f, 1.0f});
    // Status starts at a value no result uses, so the check sees that Load wrote it.
    BMMRES status = 99;
    StoragePtr s = load(write(b.str()), &status);
    ASSERT_TRUE(s);
    EXPECT_EQ(status, BMMRES_SUCCESS);
    EXPECT_EQ(s->Type(), BMM_TRUE_64);
    EXPECT_EQ(s->Width(), 3);
    EXPECT_EQ(s->Height(), 2);
    EXPECT_EQ(s->bi.Width(), 3);
    EXPECT_EQ(s->bi.Type(), 7);
    EXPECT_TRUE(s->bi.Flags() & MAP_HAS_ALPHA);
    EXPECT_EQ(info.Width(), 3);

    const struct {
        int x, y;
        WORD r, g, b, a;
    } expected[] = {
        {0, 0, 16383, 32767, 65535, 32767},
        {1, 0, 65535, 0, 0, 43690},
        {2, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 0},
        {1, 1, 32767, 32767, 32767, 65535},
        {2, 1, 0, 0, 0, 0},
    };
    for (const auto& e : expected) {
        const BMM_Color_64 p = pixel(*s, e.x, e.y);
        EXPECT_EQ(p.r, e.r) << e.x << "," << e.y;
        EXPECT_EQ(p.g, e.g) << e.x << "," << e.y;
        EXPECT_EQ(p.b, e.b) << e.x << "," << e.y;
        EXPECT_EQ(p.a, e.a) << e.x << "," << e.y;
    }
}

// A region's floats run row by row, so picture pixel (x, y) takes region entry (x + 1) + 3(y + 1).
// (1, 0) takes entry 5, giving 5/8, and (1, 1) takes entry 8, giving 8/8 = 65535. The 4 × 4 alpha
// region from (1, 1) lands on that single pixel, so (0, 1) keeps alpha 0.
TEST_F(QNImgReader, RegionsAreClippedToThePicture) {
    ByteBuilder b;
    fileHeader(b);
    sizeTag(b, 2, 2);
    // 3 x 3 from (-1, -1): only its lower right 2 x 2 lands; values are 0.1 x the pixel number.
    std::vector<float> values;
    for (int i = 0; i < 9; ++i)
        values.insert(values.end(), 3, static_cast<float>(i) / 8.0f);
    region(b, 1, -1, -1, 3, 3, values);
    // Wholly outside, and partly past the right and lower edges.
    region(b, 1, 5, 0, 1, 1, {1, 1, 1});
    region(b, 2, 1, 1, 4, 4, std::vector<float>(48, 1.0f));
    StoragePtr s = load(write(b.str()));
    ASSERT_TRUE(s);
    EXPECT_EQ(pixel(*s, 0, 0).r, rawimage::toWord(4 / 8.0f));
    EXPECT_EQ(pixel(*s, 1, 0).r, rawimage::toWord(5 / 8.0f));
    EXPECT_EQ(pixel(*s, 0, 1).r, rawimage::toWord(7 / 8.0f));
    EXPECT_EQ(pixel(*s, 1, 1).r, 65535);
    EXPECT_EQ(pixel(*s, 1, 1).a, 65535);
    EXPECT_EQ(pixel(*s, 0, 1).a, 0);
}

struct LoadFailure {
    const char* what;
    std::string bytes;
    int number; // -1 for the generic error
};

// Each case names the error it must raise. Truncated data and a region needing more bytes than its
// tag holds (2 × 1 × 3 floats = 24 bytes against 12) raise the generic error. A missing size tag,
// another magic, or a width or height of 0, below 0, 65536 or above raise error 13.
std::vector<LoadFailure> loadFailures() {
    std::vector<LoadFailure> cases;
    ByteBuilder good;
    fileHeader(good);
    sizeTag(good, 2, 1);
    region(good, 1, 0, 0, 2, 1, {1, 1, 1, 1, 1, 1});
    std::string cut = good.str();
    cut.resize(cut.size() - 4);
    cases.push_back({"last tag cut short", cut, -1});
    ByteBuilder noSize;
    fileHeader(noSize);
    region(noSize, 1, 0, 0, 1, 1, {1, 1, 1});
    cases.push_back({"no size tag", noSize.str(), 13});
    ByteBuilder magic;
    magic.raw("QNTK").i32(1).i32(2).fill(20);
    sizeTag(magic, 2, 1);
    cases.push_back({"another magic", magic.str(), 13});
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-5, 1}, {65536, 1}, {1, 70000}}) {
        ByteBuilder b;
        fileHeader(b);
        sizeTag(b, w, h);
        cases.push_back({"size out of range", b.str(), 13});
    }
    ByteBuilder wrongRegion;
    fileHeader(wrongRegion);
    sizeTag(wrongRegion, 2, 1);
    tagHeader(wrongRegion, {0x102, 40 + 12, 1, 0, 0, 2, 1, 0, 0, 0}).fill(12);
    cases.push_back({"region larger than its tag", wrongRegion.str(), -1});
    return cases;
}

TEST_F(QNImgReader, LoadFailuresAreReportedAndLeaveNoStorage) {
    for (const LoadFailure& c : loadFailures()) {
        SCOPED_TRACE(c.what);
        const int before = reader.LastImageIOError().count;
        BMMRES status = BMMRES_SUCCESS;
        EXPECT_FALSE(load(write(c.bytes), &status));
        EXPECT_EQ(status, BMMRES_ERRORTAKENCARE);
        const ImageIOErrorReport& report = reader.LastImageIOError();
        EXPECT_EQ(report.count, before + 1);
        EXPECT_EQ(report.generic, c.number < 0);
        // The generic report carries number 0.
        EXPECT_EQ(report.number, c.number < 0 ? 0 : c.number);
    }
    EXPECT_FALSE(load(dir.file("missing.qnimg")));
    EXPECT_TRUE(reader.LastImageIOError().generic);
}

// A 2 × 1 picture of four 16-bit components needs 16 bytes, so a limit of 16 loads and 15 fails,
// as does 0, with error 3.
TEST_F(QNImgReader, LoadWithoutStorageGivesError3) {
    ByteBuilder b;
    fileHeader(b);
    sizeTag(b, 2, 1);
    const std::string name = write(b.str());
    manager.SetAllocationLimit(0);
    EXPECT_FALSE(load(name));
    EXPECT_EQ(reader.LastImageIOError().number, 3);
    manager.SetAllocationLimit(16);
    EXPECT_TRUE(load(name));
    manager.SetAllocationLimit(15);
    EXPECT_FALSE(load(name));
}

// A null map is refused with error 12 and leaves the reader closed. With a map, OpenOutput records
// the map and the info and opens for writing, but Write puts nothing on disk. A second open fails
// until Close, and the count of 2 covers both refusals.
TEST_F(QNImgReader, OpenOutputRecordsTheMapAndWritesNothing) {
    Bitmap map;
    info.SetName("out.qnimg");
    info.SetWidth(7);
    EXPECT_EQ(reader.OpenOutput(&info, nullptr), BMMRES_ERRORTAKENCARE);
    EXPECT_EQ(reader.LastImageIOError().number, 12);
    EXPECT_EQ(reader.OpenMode(), BMM_NOT_OPEN);
    EXPECT_EQ(reader.OpenOutput(&info, &map), BMMRES_SUCCESS);
    EXPECT_EQ(reader.OpenMode(), BMM_OPEN_W);
    EXPECT_EQ(reader.OutputMap(), &map);
    EXPECT_EQ(reader.OutputInfo().Width(), 7);
    EXPECT_STREQ(reader.OutputInfo().Name(), "out.qnimg");
    EXPECT_EQ(reader.Write(0), BMMRES_SUCCESS);
    EXPECT_FALSE(qktest::fileExists("out.qnimg"));
    EXPECT_EQ(reader.OpenOutput(&info, &map), BMMRES_ERRORTAKENCARE) << "already open";
    EXPECT_EQ(reader.LastImageIOError().count, 2);
    EXPECT_EQ(reader.Close(0), 1);
    EXPECT_EQ(reader.OpenOutput(&info, &map), BMMRES_SUCCESS);
}

} // namespace
