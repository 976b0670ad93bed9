/*
 * Tests the os::File wrapper: what each open disposition does to missing and existing files, and
 * the codes left in getLastError for bad paths, denied access and closed handles. It also covers
 * reading, writing, seeking, truncating, flushing and moving an open file. Each test works in its
 * own temporary folder, which the FileTest fixture provides.
 */
#include "platform/os/File.h"
#include "platform/os/LastError.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

using namespace os;

namespace {

class FileTest : public ::testing::Test {
protected:
    qktest::TempDir dir;
    std::string path(const std::string& name) const { return dir.file(name); }
};

TEST_F(FileTest, DispositionsOnMissingAndExistingFiles) {
    struct Case {
        Disposition disposition;
        bool exists;
        bool opens;
        uint32_t error;
        std::string contentAfter; // of a file that held "old"
    };
    // A row that creates or truncates the file leaves it empty. A failed open of an existing file
    // leaves "old" in place.
    const Case cases[] = {
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {OPEN_EXISTING, true, true, 0, "old"},
        {OPEN_ALWAYS, false, true, 0, ""},
        {OPEN_ALWAYS, true, true, 0, "old"},
        {CREATE_ALWAYS, false, true, 0, ""},
        {CREATE_ALWAYS, true, true, 0, ""},
        {CREATE_NEW, false, true, 0, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
        {TRUNCATE_EXISTING, true, true, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        const std::string name = path(std::string("f").append(std::to_string(n++)));
        if (c.exists)
            qktest::writeFile(name, "old");
        // Cleared so that, on failure, the checked error is the one open set.
        setLastError(0);
        File f;
        EXPECT_EQ(
            f.open(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, c.disposition),
            c.opens);
        EXPECT_EQ(f.isOpen(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(getLastError(), c.error);
        }
        f.close();
        // A file exists afterwards if it existed before or the open created it.
        EXPECT_EQ(qktest::fileExists(name), c.exists || c.opens);
        if (qktest::fileExists(name)) {
            EXPECT_EQ(qktest::readFile(name), c.contentAfter);
        }
    }
}

TEST_F(FileTest, PathErrors) {
    File f;
    EXPECT_FALSE(f.open(path("missing/x.bin").c_str(), GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(f.open(path("missing/x.bin").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);

    // A folder is not a file.
    EXPECT_FALSE(f.open(dir.path().c_str(), GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(f.open(dir.path().c_str(), GENERIC_WRITE, 0, OPEN_ALWAYS));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);

    // A 300-character file name is over the limit and fails with ERROR_FILENAME_EXCED_RANGE.
    const std::string longName = path(std::string(300, 'n'));
    EXPECT_FALSE(f.open(longName.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_EQ(getLastError(), ERROR_FILENAME_EXCED_RANGE);

    EXPECT_FALSE(f.open(nullptr, GENERIC_READ, 0, OPEN_EXISTING));
    EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
    // A value that is not one of the dispositions is rejected in the same way as a null path.
    EXPECT_FALSE(f.open(path("x").c_str(), GENERIC_READ, 0, static_cast<Disposition>(9)));
    EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
    // After each failed open, the File stays closed.
    EXPECT_FALSE(f.isOpen());
}

TEST_F(FileTest, BackslashesAreFolderSeparators) {
    qktest::writeFile(path("data.bin"), "abc");
    std::string windowsStyle = dir.path() + "\\data.bin";
    File f;
    ASSERT_TRUE(f.open(windowsStyle.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_EQ(f.size(), 3);
    // toNativePath turns each backslash into a slash.
    EXPECT_EQ(toNativePath("a\\b\\c.txt"), "a/b/c.txt");
}

TEST_F(FileTest, ReadIsShortAtTheEnd) {
    qktest::writeFile(path("r"), "hello");
    File f;
    ASSERT_TRUE(f.open(path("r").c_str(), GENERIC_READ, 0, OPEN_EXISTING));
    char buffer[16] = {};
    uint32_t done = 99;
    // Of five bytes, 3 are read, then the remaining 2 of the 16 asked for. A read at the end
    // succeeds with 0, and a null count pointer is allowed.
    EXPECT_TRUE(f.read(buffer, 3, &done));
    EXPECT_EQ(done, 3u);
    EXPECT_TRUE(f.read(buffer, 16, &done));
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    EXPECT_TRUE(f.read(buffer, 16, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_TRUE(f.read(buffer, 16, nullptr));
}

TEST_F(FileTest, AccessIsEnforced) {
    qktest::writeFile(path("a"), "abc");
    File f;
    ASSERT_TRUE(f.open(path("a").c_str(), GENERIC_READ, 0, OPEN_EXISTING));
    uint32_t done = 7;
    // A read-only handle refuses writing and truncation with ERROR_ACCESS_DENIED and sets the
    // count to 0.
    EXPECT_FALSE(f.write("x", 1, &done));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(f.truncate());
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);

    File w;
    ASSERT_TRUE(w.open(path("a").c_str(), GENERIC_WRITE, 0, OPEN_EXISTING));
    char c;
    // Likewise, a write-only handle refuses reads, and the file keeps its contents.
    EXPECT_FALSE(w.read(&c, 1, &done));
    EXPECT_EQ(getLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(qktest::readFile(path("a")), "abc");
}

TEST_F(FileTest, ClosedFileReportsInvalidHandle) {
    File f;
    char c = 0;
    uint32_t done = 5;
    struct Op {
        const char* name;
        bool ok;
    };
    // The braced initialisers run in order, so each call is made on the closed file and the last
    // error comes from flush.
    const Op ops[] = {
        {"close", f.close()},
        {"read", f.read(&c, 1, &done)},
        {"write", f.write(&c, 1, &done)},
        {"seek", f.seek(0, FILE_BEGIN)},
        {"truncate", f.truncate()},
        {"flush", f.flush()},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        EXPECT_FALSE(op.ok);
    }
    // The last call left ERROR_INVALID_HANDLE. size and tell return -1, and the failed read and
    // write set the count to 0.
    EXPECT_EQ(getLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(f.size(), -1);
    EXPECT_EQ(f.tell(), -1);
    EXPECT_EQ(done, 0u);
}

TEST_F(FileTest, SeekPastTheEndThenWriteLeavesAZeroGap) {
    File f;
    ASSERT_TRUE(f.open(path("s").c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    uint32_t done = 0;
    ASSERT_TRUE(f.write("ab", 2, &done));
    int64_t position = -1;
    // Seeking 3 past the end of a 2-byte file gives position 5.
    ASSERT_TRUE(f.seek(3, FILE_END, &position));
    EXPECT_EQ(position, 5);
    EXPECT_EQ(f.size(), 2); // seeking alone does not grow the file
    // Writing at 5 grows the file to 6 bytes and fills bytes 2 to 4 with zeros.
    ASSERT_TRUE(f.write("z", 1, &done));
    EXPECT_EQ(f.size(), 6);
    EXPECT_EQ(qktest::readFile(path("s")), std::string("ab\0\0\0z", 6));

    // From 6, moving back 2 gives 4.
    ASSERT_TRUE(f.seek(-2, FILE_CURRENT, &position));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(f.tell(), 4);
    ASSERT_TRUE(f.seek(1, FILE_BEGIN));
    EXPECT_EQ(f.tell(), 1);

    // Before the start: refused, position kept.
    EXPECT_FALSE(f.seek(-2, FILE_BEGIN));
    EXPECT_EQ(getLastError(), ERROR_NEGATIVE_SEEK);
    // From the end of a 6-byte file, -7 would give -1, so the seek is refused.
    EXPECT_FALSE(f.seek(-7, FILE_END));
    EXPECT_EQ(f.tell(), 1);
    // 1 + INT64_MAX does not fit in int64_t, so the seek is refused and tell stays at 1.
    EXPECT_FALSE(f.seek(INT64_MAX, FILE_CURRENT));
    EXPECT_EQ(f.tell(), 1);
}

TEST_F(FileTest, SeekBeyondFourGigabytes) {
    File f;
    ASSERT_TRUE(f.open(path("big").c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    // 2^32 + 10 comes back intact only if positions are kept in 64 bits; the seek itself writes
    // nothing.
    const int64_t far = (int64_t(1) << 32) + 10;
    int64_t position = 0;
    ASSERT_TRUE(f.seek(far, FILE_BEGIN, &position));
    EXPECT_EQ(position, far);
    EXPECT_EQ(f.tell(), far);
}

TEST_F(FileTest, TruncateAtCurrentPosition) {
    qktest::writeFile(path("t"), "0123456789");
    File f;
    ASSERT_TRUE(f.open(path("t").c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING));
    // truncate cuts the file at the current position, here 4, and leaves the position there.
    ASSERT_TRUE(f.seek(4, FILE_BEGIN));
    ASSERT_TRUE(f.truncate());
    EXPECT_EQ(f.size(), 4);
    EXPECT_EQ(f.tell(), 4);
    EXPECT_EQ(qktest::readFile(path("t")), "0123");
    // Past the end it extends.
    ASSERT_TRUE(f.seek(6, FILE_BEGIN));
    ASSERT_TRUE(f.truncate());
    EXPECT_EQ(f.size(), 6);
}

TEST_F(FileTest, FlushAndDiskFull) {
    File f;
    ASSERT_TRUE(f.open(path("fl").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_TRUE(f.flush());

    File full;
    // Every write to /dev/full fails for lack of space, which must be reported as ERROR_DISK_FULL.
    if (!full.open("/dev/full", GENERIC_WRITE, 0, OPEN_EXISTING))
        GTEST_SKIP() << "/dev/full not available";
    uint32_t done = 9;
    EXPECT_FALSE(full.write("abc", 3, &done));
    EXPECT_EQ(getLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(done, 0u);
}

TEST_F(FileTest, LargeWriteIsComplete) {
    // 3 MiB go through one write and one read, and both calls must report the full count.
    std::string data(3 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31 + 7);
    File f;
    ASSERT_TRUE(f.open(path("large").c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
    uint32_t done = 0;
    ASSERT_TRUE(f.write(data.data(), static_cast<uint32_t>(data.size()), &done));
    EXPECT_EQ(done, data.size());
    ASSERT_TRUE(f.seek(0, FILE_BEGIN));
    std::string back(data.size(), '\0');
    ASSERT_TRUE(f.read(back.data(), static_cast<uint32_t>(back.size()), &done));
    EXPECT_EQ(done, data.size());
    EXPECT_TRUE(back == data);
}

TEST_F(FileTest, MoveTransfersTheOpenFile) {
    File a;
    ASSERT_TRUE(a.open(path("m").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS));
    File b(std::move(a));
    // The moved-from File is closed, and the open handle now belongs to the target.
    EXPECT_FALSE(a.isOpen());
    EXPECT_TRUE(b.isOpen());
    File c;
    c = std::move(b);
    EXPECT_TRUE(c.isOpen());
    uint32_t done = 0;
    EXPECT_TRUE(c.write("q", 1, &done));
    EXPECT_TRUE(c.close());
    EXPECT_EQ(qktest::readFile(path("m")), "q");
}

TEST_F(FileTest, FindFirstFileSize) {
    qktest::writeFile(path("b.dat"), "12345");
    qktest::writeFile(path("a.dat"), "12");
    qktest::writeFile(path("c.txt"), "1");
    int64_t size = -1;
    EXPECT_TRUE(findFirstFileSize(path("b.dat").c_str(), &size));
    EXPECT_EQ(size, 5);
    // With a wildcard, the size comes from one matching file; with a.dat and b.dat present, the
    // test expects a.dat's 2 bytes.
    EXPECT_TRUE(findFirstFileSize(path("*.dat").c_str(), &size));
    EXPECT_EQ(size, 2);
    // '?' matches one character, and a backslash separator is accepted.
    EXPECT_TRUE(findFirstFileSize((dir.path() + "\\c.t?t").c_str(), &size));
    EXPECT_EQ(size, 1);
    EXPECT_FALSE(findFirstFileSize(path("*.none").c_str(), &size));
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(findFirstFileSize(path("nothing").c_str(), &size));
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    // A pattern in a missing folder gives ERROR_PATH_NOT_FOUND rather than ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(findFirstFileSize(path("no/*.dat").c_str(), &size));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
}

} // namespace
