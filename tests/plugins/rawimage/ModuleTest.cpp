// quonraw90.bmi as the host sees it: loaded with dlopen, its entry function called, its exports
// read, and a file written by RIFile loaded into a bitmap through the reader it creates.
#include "RawBytes.h"
#include "TempDir.h"
#include "plugins/rawimage/RIFile.h"
#include "standins/host/ClassDesc.h"
#include "standins/host/bmm/BitmapIO.h"
#include "tests/plugins/common/TestHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testhost::PluginModule;

// Each test gets a temporary directory and a PluginModule holding quonraw90.bmi, loaded from
// QUONRAW90_PATH by way of that directory. If the load fails, SetUp stops the test with the
// module's error text. The tests call the entry function with attach and detach reasons and read
// the exported descriptor functions. One test also creates a reader through the module's object
// creation. Each process attach is matched by a detach, so a test leaves the module detached.
class QuonRaw90Module : public ::testing::Test {
protected:
    void SetUp() override {
        // The module must load before any test body runs; raw.error() explains a failure.
        ASSERT_TRUE(raw.loadFreshCopy(QUONRAW90_PATH, dir.path())) << raw.error();
    }
    qktest::TempDir dir;
    PluginModule raw;
};

// Compared with a sorted list: the module must define exactly these six dynamic symbols, and the
// lookup must leave no error text.
TEST_F(QuonRaw90Module, ExportsOnlyItsEntryPoints) {
    std::string error;
    const std::vector<std::string> expected = {"CanAutoDefer",   "DllMain",          "LibClassDesc",
                                               "LibDescription", "LibNumberClasses", "LibVersion"};
    EXPECT_EQ(testhost::definedDynamicSymbols(QUONRAW90_PATH, &error), expected);
    EXPECT_EQ(error, "");
}

TEST_F(QuonRaw90Module, EntryPointsAnswerTheHost) {
    // 0x1000 serves as a second module handle. While the module is attached, an attach with it
    // fails; after the detach, it is accepted.
    auto* other = reinterpret_cast<HINSTANCE>(0x1000);
    EXPECT_EQ(raw.callEntry(DLL_PROCESS_ATTACH), TRUE);
    EXPECT_EQ(raw.callEntry(other, DLL_PROCESS_ATTACH), FALSE) << "a second attach";
    EXPECT_EQ(raw.callEntry(DLL_THREAD_ATTACH), TRUE);
    EXPECT_EQ(raw.callEntry(DLL_THREAD_DETACH), TRUE);
    EXPECT_STREQ(raw.libDescription(), "Quon image format I/O (Dravo Group)");
    EXPECT_EQ(raw.libNumberClasses(), 1);
    EXPECT_EQ(raw.libVersion(), 0x23281500u);
    EXPECT_EQ(raw.canAutoDefer(), 1);
    // Only index 0 names a class, which matches the count of 1; negative and larger indices give
    // nullptr.
    for (int index : {-1, 1, 2})
        EXPECT_EQ(raw.libClassDesc(index), nullptr) << index;
    ClassDesc* d = raw.libClassDesc(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->IsPublic(), 1);
    EXPECT_STREQ(d->ClassName(), "QNImgIO");
    EXPECT_EQ(d->SuperClassID(), BMM_IO_CLASS_ID);
    EXPECT_EQ(d->ClassID(), Class_ID(0xB, 0x1));
    EXPECT_STREQ(d->Category(), "Bitmap I/O");
    EXPECT_EQ(d->InternalName(), nullptr);
    EXPECT_EQ(d->HInstance(), nullptr);
    EXPECT_EQ(raw.callEntry(DLL_PROCESS_DETACH), TRUE);
    EXPECT_EQ(raw.callEntry(other, DLL_PROCESS_ATTACH), TRUE) << "attach after detach";
    // Detaches again, so the module ends the test as it began.
    raw.callEntry(DLL_PROCESS_DETACH);
}

TEST_F(QuonRaw90Module, ReadsAFileWrittenByRIFileIntoABitmap) {
    qktest::TempDir dir;
    const std::string name = dir.file("render.qnimg");
    {
        const float colour[2 * 2 * 3] = {0.25f, 0.5f, 1.0f, 1.5f, -0.2f, 0.0f,
                                         0.5f,  0.5f, 0.5f, 1.0f, 1.0f,  1.0f};
        const float alpha[2 * 3] = {1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f};
        // The file holds a 2 x 2 size, channel info and an RGB region built from bucket, then
        // alpha floats written by WT3Float. Close finishes the file before the module reads it.
        const RIRegionChannel channels[] = {{2, 1, 0, "RGB", colour}, {2, 2, 0, "Alpha", nullptr}};
        const RIRegion bucket = {0, 0, 2, 2, 2, channels};
        RIFile file;
        ASSERT_TRUE(file.Create(name.c_str()).isEmpty());
        ASSERT_TRUE(file.WriteHeader().isEmpty());
        ASSERT_TRUE(file.WTSize(2, 2).isEmpty());
        ASSERT_TRUE(file.WTChannelInfo(&bucket).isEmpty());
        ASSERT_TRUE(file.WTRegion(&bucket, 0, 0).isEmpty());
        ASSERT_TRUE(file.WT3Float(alpha, 2, 0, 1, 2, 1, 0, 0, 1).isEmpty());
        ASSERT_TRUE(file.Close().isEmpty());
    }
    // Attaches before the reader is created and detaches at the end, after both objects are
    // deleted.
    raw.callEntry(DLL_PROCESS_ATTACH);
    auto* io = static_cast<BitmapIO*>(raw.createObject(0));
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->Capability(), BMMIO_READER | BMMIO_EXTENSION);

    BitmapInfo info;
    info.SetName(name.c_str());
    ASSERT_EQ(io->GetImageInfo(&info), BMMRES_SUCCESS);
    EXPECT_EQ(info.Width(), 2);
    EXPECT_EQ(info.Height(), 2);
    // BMM_TRUE_64 matches the BMM_Color_64 pixels read back below.
    EXPECT_EQ(info.Type(), BMM_TRUE_64);
    BitmapManager manager;
    BMMRES status = BMMRES_ERRORTAKENCARE;
    BitmapStorage* storage = io->Load(&info, &manager, &status);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(status, BMMRES_SUCCESS);
    BMM_Color_64 pixels[4];
    ASSERT_EQ(storage->GetPixels(0, 0, 2, pixels), 1);
    ASSERT_EQ(storage->GetPixels(0, 1, 2, pixels + 2), 1);
    // Floats are scaled to 0..65535 and truncated: 0.25 gives 16383 and 0.5 gives 32767, while 1.5
    // is clamped to 65535 and -0.2 to 0. Row 0 reads alpha 0; row 1 takes 1.0 and 0.5 from the
    // alpha floats.
    const WORD expected[4][4] = {{16383, 32767, 65535, 0},
                                 {65535, 0, 0, 0},
                                 {32767, 32767, 32767, 65535},
                                 {65535, 65535, 65535, 32767}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pixels[i].r, expected[i][0]) << i;
        EXPECT_EQ(pixels[i].g, expected[i][1]) << i;
        EXPECT_EQ(pixels[i].b, expected[i][2]) << i;
        EXPECT_EQ(pixels[i].a, expected[i][3]) << i;
    }
    storage->DeleteThis();
    io->DeleteThis();
    raw.callEntry(DLL_PROCESS_DETACH);
}

} // namespace
