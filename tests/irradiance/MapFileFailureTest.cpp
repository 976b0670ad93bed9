// What load and save say when they fail, and the identity a save keeps: the reason in words for
// each kind of damaged or missing file, and saves through a symbolic link and over a file whose
// mode and owner differ from a new file's.
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ByteBuilder.h"
#include "MapTestSupport.h"
#include "TempDir.h"

namespace {

using qktest::ByteBuilder;
namespace fs = std::filesystem;

// Builds a current-version header: the version word, the sample count, a parameter block size of
// 76, then 76 filler bytes. That makes 12 + 76 = 88 bytes, the same header size a save writes.
std::string currentHeader(uint32_t count) {
    return ByteBuilder().u32(0xB0000).u32(count).u32(76).fill(76).str();
}

// Concatenates the byte images of numbered samples 0 to n-1. Each record is 84 bytes, as the
// "truncated record" reason below shows.
std::string records(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += irrtest::bytesOf(irrtest::numberedSample(i));
    return bytes;
}

// One load failure: the file to create, and the code and reason text that both load and mergeFile
// must give. `folder` puts a directory at the path, and `missing` leaves the path absent.
struct LoadCase {
    const char* name;
    std::string bytes; // empty with folder/missing set
    bool folder;
    bool missing;
    int code;
    const char* reason;
};

TEST(MapFileFailure, EachDamagedFileSaysWhatIsWrong) {
    // Codes are -2 for a path that cannot be opened, -3 for an unknown version and -4 for a file
    // that ends early. The random-bytes version is "abcd" read as a little-endian word. In the
    // truncated-record case, two full records are followed by 40 bytes of a third. In the
    // old-version case, 56 + 10 bytes are one whole 56-byte record plus 10 bytes of the second.
    const LoadCase cases[] = {
        {"missing", "", false, true, -2, "cannot open it: no such file"},
        {"folder", "", true, false, -2, "it is a folder, not a map file"},
        {"empty", "", false, false, -4, "the file ends before its version number"},
        {"random bytes", "abcdefgh-random-bytes", false, false, -3,
         "unknown version 0x64636261: not an irradiance map file"},
        {"version only", ByteBuilder().u32(0xB0000).str(), false, false, -4,
         "the file ends before its sample count"},
        {"no block size", ByteBuilder().u32(0xB0000).u32(1).str(), false, false, -4,
         "the file ends before its parameter block size"},
        {"count beyond the records", currentHeader(5) + records(3), false, false, -4,
         "the sample count 5 is beyond the records: the file holds 3"},
        {"truncated record", currentHeader(3) + records(2) + records(1).substr(0, 40), false, false,
         -4, "record 3 of 3 is truncated: the file ends 40 bytes into its 84"},
        {"old version truncated", ByteBuilder().u32(0x10000).u32(2).fill(56 + 10).str(), false,
         false, -4, "record 2 of 2 is truncated: the file ends 10 bytes into its 56"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own temporary folder, so a directory made for one case cannot be met
        // by the next.
        qktest::TempDir dir;
        const std::string path = dir.file("m.qnmap");
        if (c.folder)
            fs::create_directory(path);
        else if (!c.missing)
            qktest::writeFile(path, c.bytes);
        // A fresh map for each case, so a reason left over from an earlier case cannot pass for
        // this one.
        auto map = irrtest::newMap();
        EXPECT_EQ(map->load(path.c_str(), 0, 0.0f), c.code);
        EXPECT_STREQ(QUtils::irradianceMapFailureReason(map.get()), c.reason);
        // mergeFile passes the same reason on.
        auto other = irrtest::newMap();
        EXPECT_EQ(other->mergeFile(path.c_str(), 0.0f), c.code);
        EXPECT_STREQ(QUtils::irradianceMapFailureReason(other.get()), c.reason);
    }
}

// The reason outlives a failed load and is emptied by the next successful one.
TEST(MapFileFailure, ASuccessClearsTheReason) {
    qktest::TempDir dir;
    const std::string path = dir.file("m.qnmap");
    auto map = irrtest::newMap();
    EXPECT_EQ(map->load(path.c_str(), 0, 0.0f), -2);
    EXPECT_STRNE(QUtils::irradianceMapFailureReason(map.get()), "");
    // The same path now holds a valid one-record file.
    qktest::writeFile(path, currentHeader(1) + records(1));
    EXPECT_EQ(map->load(path.c_str(), 0, 0.0f), 0);
    EXPECT_STREQ(QUtils::irradianceMapFailureReason(map.get()), "");
    // A null map gives an empty reason rather than failing.
    EXPECT_STREQ(QUtils::irradianceMapFailureReason(nullptr), "");
}

// Every case returns the same -2, so only the reason text tells them apart.
TEST(MapFileFailure, SaveFailuresSayWhy) {
    qktest::TempDir dir;
    fs::create_directory(dir.file("sub"));
    const struct {
        std::string name;
        const char* reason;
    } cases[] = {
        {"", "the file name is empty"},
        {dir.file("sub"), "it is a folder"},
        {dir.file("no/such/folder/m.qnmap"), "its folder does not exist"},
    };
    // One map serves all cases, so each failing save must replace the previous reason rather than
    // keep it.
    auto map = irrtest::newMap();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map->save(c.name.c_str()), -2);
        EXPECT_STREQ(QUtils::irradianceMapFailureReason(map.get()), c.reason);
    }
}

// Three samples are added before each test, so every successful save writes the same 340 bytes.
class MapFileIdentity : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            const IrradianceSample s = irrtest::numberedSample(i);
            map_->addSample(&s);
        }
    }
    // Counts every entry in the folder (files, folders and links alike), which is how these tests
    // spot a temporary file left behind.
    int filesIn(const std::string& folder) {
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder)) {
            (void)e;
            ++n;
        }
        return n;
    }
    // A header of 88 bytes plus 3 records of 84 bytes is 340.
    static constexpr size_t kSavedSize = 88 + 3 * 84;
    qktest::TempDir dir_;
    irrtest::MapPtr map_ = irrtest::newMap();
};

TEST_F(MapFileIdentity, SaveThroughALinkWritesItsTargetAndKeepsTheLink) {
    fs::create_directory(dir_.file("real"));
    const std::string target = dir_.file("real/m.qnmap");
    qktest::writeFile(target, "old");
    const std::string link = dir_.file("link.qnmap");
    // The link text is relative, so the target resolves inside dir_, and the link is expected to
    // keep exactly this text.
    fs::create_symlink("real/m.qnmap", link);
    ASSERT_EQ(map_->save(link.c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/m.qnmap");
    EXPECT_EQ(qktest::readFile(target).size(), kSavedSize);
    // The new file was written beside the target, not beside the link.
    EXPECT_EQ(filesIn(dir_.file("real")), 1);
    // The top folder holds only the link and real/, so nothing was written or renamed next to the
    // link.
    EXPECT_EQ(filesIn(dir_.path()), 2);
}

TEST_F(MapFileIdentity, ALinkToAMissingFileCreatesItAndALoopFails) {
    const std::string link = dir_.file("dangling.qnmap");
    // The link names a file that does not exist yet, so save has to create made.qnmap beside it.
    fs::create_symlink("made.qnmap", link);
    ASSERT_EQ(map_->save(link.c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(qktest::readFile(dir_.file("made.qnmap")).size(), kSavedSize);

    const std::string loop = dir_.file("loop.qnmap");
    // The link points at itself, so following it can never reach a file.
    fs::create_symlink("loop.qnmap", loop);
    EXPECT_EQ(map_->save(loop.c_str()), -2);
    EXPECT_STREQ(QUtils::irradianceMapFailureReason(map_.get()),
                 "too many levels of symbolic links");
    // The failing save must not replace the looping link with a regular file.
    EXPECT_TRUE(fs::is_symlink(loop));
}

TEST_F(MapFileIdentity, SaveKeepsTheOldFilesModeAndOwner) {
    const std::string path = dir_.file("m.qnmap");
    qktest::writeFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    // A privileged test run can also give the file to someone else.
    const bool giveAway = ::geteuid() == 0 && ::chown(path.c_str(), 4321, 4321) == 0;
    ASSERT_EQ(map_->save(path.c_str()), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (giveAway) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4321u);
    }
    EXPECT_EQ(static_cast<size_t>(st.st_size), kSavedSize);
    // Only the saved file remains, so no temporary file was left in the folder.
    EXPECT_EQ(filesIn(dir_.path()), 1);
}

TEST_F(MapFileIdentity, ANewFileGetsTheUsualMode) {
    const std::string path = dir_.file("new.qnmap");
    // The umask is pinned to 022 so the expected mode 0644 does not depend on the mask the tests
    // were started with.
    const mode_t mask = ::umask(022);
    ASSERT_EQ(map_->save(path.c_str()), 0);
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

} // namespace
