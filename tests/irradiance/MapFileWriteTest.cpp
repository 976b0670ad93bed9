// Saving maps in the current version.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "ByteBuilder.h"
#include "MapTestSupport.h"
#include "TempDir.h"

namespace {

using qktest::ByteBuilder;

// The 19 default parameter words a save writes into the block: four floats, then 15 ints. Word 6
// is the default neighbour count of 15, and word 9 is the neighbour mode of 3.
std::string defaultParamWords() {
    ByteBuilder b;
    b.f32(0.16f).f32(0.5f).f32(0.1f).f32(0.8f);
    b.i32(0).i32(20).i32(15).i32(1).i32(0).i32(3).i32(1).i32(0).i32(1).i32(-3).i32(0).i32(0).i32(0);
    b.i32(0).i32(0); // useGroups, p20
    return b.str();
}

int filesIn(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++n;
    }
    return n;
}

// Lets this process write files of at most `bytes` bytes: longer writes fail (with the size
// signal ignored) instead of ending the process. The old limit comes back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

class MapFileWrite : public ::testing::Test {
protected:
    qktest::TempDir dir_;
    irrtest::MapPtr map_ = irrtest::newMap();
};

TEST_F(MapFileWrite, EmptyMapGives88Bytes) {
    const std::string path = dir_.file("empty.qnmap");
    ASSERT_EQ(map_->save(path.c_str()), 0);
    // A 12-byte header plus a 76-byte block is 88 bytes.
    const std::string expected =
        ByteBuilder().u32(0xB0000).u32(0).u32(76).raw(defaultParamWords()).str();
    EXPECT_EQ(qktest::readFile(path), expected);
    EXPECT_EQ(expected.size(), 88u);
}

TEST_F(MapFileWrite, WritesWorkingParametersAndRecordsByteForByte) {
    IrradianceMapParams p = defaultIrradianceMapParams();
    p.p1 = 0.25f;
    p.neighbourMode = 2;
    p.useGroups = 1;
    p.p20 = 5;
    p.p21 = 9; // not stored
    // Expected words come from getParams afterwards, because save writes the working set. Word 1
    // is expected as 0.75 though 0.25 was passed, word 9 becomes the mode 2, and p21 appears
    // nowhere in the file.
    map_->setParams(2, &p, 0);
    const IrradianceSample a = irrtest::numberedSample(1);
    const IrradianceSample b = irrtest::numberedSample(2);
    map_->addSample(&a);
    map_->addSample(&b);
    const std::string path = dir_.file("two.qnmap");
    ASSERT_EQ(map_->save(path.c_str()), 0);

    const IrradianceMapParams& w = *map_->getParams();
    ByteBuilder e;
    e.u32(0xB0000).u32(2).u32(76);
    e.f32(w.p0).f32(0.75f).f32(w.p2).f32(0.8f);
    e.i32(0).i32(20).i32(15).i32(1).i32(0).i32(2).i32(1).i32(0).i32(1).i32(-3).i32(0).i32(0).i32(0);
    e.i32(1).i32(5);
    e.raw(irrtest::bytesOf(a)).raw(irrtest::bytesOf(b));
    EXPECT_EQ(qktest::readFile(path), e.str());
}

TEST_F(MapFileWrite, SaveThenLoadGivesTheSameSamplesInOrder) {
    // A larger number of samples; the file size must still be 88 + 84 × n.
    const int n = 20001 + 5;
    for (int i = 0; i < n; ++i) {
        const IrradianceSample s = irrtest::numberedSample(i);
        map_->addSample(&s);
    }
    const std::string path = dir_.file("big.qnmap");
    ASSERT_EQ(map_->save(path.c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 88u + 84u * n);

    auto other = irrtest::newMap();
    ASSERT_EQ(other->load(path.c_str(), 0, 0.0f), 0);
    const auto saved = irrtest::allSamples(*map_);
    const auto loaded = irrtest::allSamples(*other);
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        ASSERT_TRUE(irrtest::sameBytes(saved[i], loaded[i])) << i;
    // Only words 0 to 16 line up one to one; the file's words 17 and 18 go to fields 19 and 20.
    EXPECT_EQ(std::memcmp(other->getFileParams(), map_->getParams(), 17 * 4), 0);
}

TEST_F(MapFileWrite, NamesThatCannotBeWritten) {
    EXPECT_EQ(map_->save(nullptr), -1);
    EXPECT_EQ(map_->save(dir_.file("no/such/folder/m.qnmap").c_str()), -2);
    EXPECT_EQ(map_->save(""), -2);
    const std::string folder = dir_.file("sub");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(map_->save(folder.c_str()), -2);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Nothing was left behind.
    EXPECT_EQ(filesIn(dir_.path()), 1);
    EXPECT_EQ(filesIn(folder), 0);
}

TEST_F(MapFileWrite, ReplacesAnExistingFileAndLeavesNoTemporaryFile) {
    const std::string path = dir_.file("m.qnmap");
    // The old file is 1000 bytes, longer than the 172 bytes saved, so any leftover bytes would
    // show in the size check.
    qktest::writeFile(path, std::string(1000, 'x'));
    const IrradianceSample s = irrtest::numberedSample(3);
    map_->addSample(&s);
    ASSERT_EQ(map_->save(path.c_str()), 0);
    EXPECT_EQ(qktest::readFile(path).size(), 88u + 84u);
    EXPECT_EQ(filesIn(dir_.path()), 1);
}

TEST_F(MapFileWrite, FailedWriteLeavesTheOldFileAsItWas) {
    for (int i = 0; i < 200; ++i) {
        const IrradianceSample s = irrtest::numberedSample(i);
        map_->addSample(&s);
    }
    const std::string path = dir_.file("m.qnmap");
    const std::string old(1000, 'x');
    // Room for part of the header's parameter block, then for the header and a few records.
    for (rlim_t limit : {rlim_t{50}, rlim_t{4096}}) {
        SCOPED_TRACE(limit);
        qktest::writeFile(path, old);
        int result = 0;
        {
            FileSizeLimit cap(limit);
            ASSERT_TRUE(cap.ok());
            result = map_->save(path.c_str());
        }
        // -5 is the code for a failed write, as opposed to -2 for a path that cannot be opened.
        EXPECT_EQ(result, -5);
        EXPECT_EQ(qktest::readFile(path), old);
        EXPECT_EQ(filesIn(dir_.path()), 1); // the partial file is gone
    }
    // With the limit lifted, the same map saves fully: 88 + 84 × 200 bytes.
    ASSERT_EQ(map_->save(path.c_str()), 0);
    EXPECT_EQ(qktest::readFile(path).size(), 88u + 84u * 200);
}

TEST_F(MapFileWrite, BackslashNamesWork) {
    const std::string folder = dir_.file("in");
    std::filesystem::create_directory(folder);
    // The backslash acts as a folder separator for both save and load: the file lands at
    // in/m.qnmap.
    std::string name = folder + "\\m.qnmap";
    ASSERT_EQ(map_->save(name.c_str()), 0);
    EXPECT_EQ(qktest::readFile(folder + "/m.qnmap").size(), 88u);
    auto other = irrtest::newMap();
    EXPECT_EQ(other->load(name.c_str(), 0, 0.0f), 0);
}

} // namespace
