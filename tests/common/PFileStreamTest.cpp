/*
 * Runs PFileStream against real files in a fresh TempDir per test, so names such as "log" or
 * "held" never meet a file left by another test. The tests cover open modes, what a failed open
 * leaves behind, short reads at the end, create with append or emptying, cutting of long names,
 * 64-bit seeks given as low and high words, truncate, length-prefixed blocks, and size lookups by
 * name. Results are compared as plain ints with the os error codes. A stream that holds no file is
 * recognised by isOpen 0, tell -1 and close returning ERROR_INVALID_HANDLE.
 */
#include "common/PFileStream.h"

#include "platform/os/LastError.h"

#include "ByteBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using qktest::ByteBuilder;

namespace {

// Fixture whose TempDir lives as long as the test; path() turns a bare name into a full path
// inside it.
class PFileStreamTest : public ::testing::Test {
protected:
    qktest::TempDir dir;
    std::string path(const std::string& name) const { return dir.file(name); }
};

// A never-opened stream has an empty name and answers closed-stream values: close gives
// ERROR_INVALID_HANDLE, flush 0, and tell and getSize -1.
TEST_F(PFileStreamTest, StartsClosedWithDefaults) {
    PFileStream s;
    EXPECT_EQ(s.isOpen(), 0);
    EXPECT_STREQ(s.fileName(), "");
    EXPECT_EQ(s.close(), static_cast<int>(os::ERROR_INVALID_HANDLE));
    EXPECT_EQ(s.flush(), 0);
    EXPECT_EQ(s.tell(), -1);
    EXPECT_EQ(s.getSize(), -1);

    // The default open mode opens or creates, with read and write access.
    s.setFile(path("d.bin").c_str(), os::GENERIC_READ | os::GENERIC_WRITE, os::FILE_SHARE_READ, 2);
    // setFile only stores the name, access, share and mode; the file is made by the open() that
    // follows.
    EXPECT_EQ(s.open(), 0);
    EXPECT_TRUE(qktest::fileExists(path("d.bin")));
}

TEST_F(PFileStreamTest, OpenModes) {
    struct Case {
        int openMode;
        bool exists;
        int result;
        bool existsAfter;
        std::string contentAfter;
    };
    // Read from the table: mode 0 opens only an existing file and keeps its content, 7 also fails
    // on a missing file, 2 opens or creates and keeps content, and 3 creates or empties.
    const Case cases[] = {
        {0, false, static_cast<int>(os::ERROR_FILE_NOT_FOUND), false, ""},
        {0, true, 0, true, "old"},
        {7, false, static_cast<int>(os::ERROR_FILE_NOT_FOUND), false, ""},
        {2, false, 0, true, ""},
        {2, true, 0, true, "old"},
        {3, false, 0, true, ""},
        {3, true, 0, true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        // Each case gets its own file (m0, m1, …), so one case's "old" content cannot leak into
        // another.
        const std::string name = path(std::string("m").append(std::to_string(n++)));
        if (c.exists)
            qktest::writeFile(name, "old");
        PFileStream s;
        EXPECT_EQ(s.openFile(name.c_str(), os::GENERIC_READ | os::GENERIC_WRITE,
                             os::FILE_SHARE_READ, c.openMode),
                  c.result);
        EXPECT_EQ(s.isOpen(), c.result == 0 ? 1 : 0);
        EXPECT_EQ(qktest::fileExists(name), c.existsAfter);
        if (c.existsAfter) {
            EXPECT_EQ(qktest::readFile(name), c.contentAfter);
        }
    }
}

// The failed open keeps the stored name, so the bare open() after the file appears retries it and
// sees its 3 bytes.
TEST_F(PFileStreamTest, FailedOpenLeavesStreamUsable) {
    PFileStream s;
    EXPECT_EQ(s.openFile(path("later").c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0),
              static_cast<int>(os::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(s.isOpen(), 0);
    qktest::writeFile(path("later"), "now");
    EXPECT_EQ(s.open(), 0);
    EXPECT_EQ(s.isOpen(), 1);
    EXPECT_EQ(s.getSize(), 3);
}

// Whatever made it fail, a failed open or create leaves the stream without a file (the one it
// held is closed) and the stream can be opened again.
TEST_F(PFileStreamTest, FailedOpenWhileHoldingAFileLeavesNone) {
    // A 300-character last part makes the full path longer than the 259 characters PFileStream
    // keeps.
    const std::string longName = path(std::string(300, 'L'));
    struct Case {
        const char* name;
        int (*attempt)(PFileStream&, const std::string& missing, const std::string& longName);
        int result;
    };
    const Case cases[] = {
        {"open of a missing file",
         [](PFileStream& s, const std::string& missing, const std::string&) {
             return s.openFile(missing.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0);
         },
         static_cast<int>(os::ERROR_FILE_NOT_FOUND)},
        {"open of a cut name",
         [](PFileStream& s, const std::string&, const std::string& name) {
             return s.openFile(name.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 2);
         },
         static_cast<int>(os::ERROR_FILENAME_EXCED_RANGE)},
        {"create of a cut name",
         [](PFileStream& s, const std::string&, const std::string& name) {
             return s.create(name.c_str(), 1);
         },
         static_cast<int>(os::ERROR_FILENAME_EXCED_RANGE)},
        {"create in a missing folder",
         [](PFileStream& s, const std::string& missing, const std::string&) {
             return s.create((missing + "/x").c_str(), 0);
         },
         static_cast<int>(os::ERROR_PATH_NOT_FOUND)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PFileStream s;
        ASSERT_EQ(s.create(path("held").c_str(), 0), 0);
        ASSERT_EQ(s.isOpen(), 1);
        // Each attempt runs while "held" is open, so the checks below show the held file was
        // closed, not kept.
        EXPECT_EQ(c.attempt(s, path("missing"), longName), c.result);
        EXPECT_EQ(s.isOpen(), 0);
        EXPECT_EQ(s.tell(), -1);
        EXPECT_EQ(s.close(), static_cast<int>(os::ERROR_INVALID_HANDLE));
        // Creating again with append 1 shows that the stream is usable after the failure.
        ASSERT_EQ(s.create(path("held").c_str(), 1), 0);
        EXPECT_EQ(s.isOpen(), 1);
    }
}

TEST_F(PFileStreamTest, ReaderCannotWrite) {
    qktest::writeFile(path("ro"), "abc");
    PFileStream s;
    ASSERT_EQ(s.openFile(path("ro").c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0), 0);
    int done = -1;
    // Writing through a read-only open fails with access denied and reports 0 bytes done, leaving
    // the file as it was.
    EXPECT_EQ(s.write("x", 1, &done), static_cast<int>(os::ERROR_ACCESS_DENIED));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(qktest::readFile(path("ro")), "abc");
}

TEST_F(PFileStreamTest, ReadShortAtEndAndAtEnd) {
    qktest::writeFile(path("r"), "12345");
    PFileStream s;
    ASSERT_EQ(s.openFile(path("r").c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0), 0);
    EXPECT_EQ(s.atEnd(), 0);
    char buffer[8] = {};
    int done = -1;
    EXPECT_EQ(s.read(buffer, 3, &done), 0);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(s.atEnd(), 0);
    // Asking for 8 bytes with 2 left succeeds with done 2; a short read is not an error, and the
    // next read gives 0 bytes, still with result 0.
    EXPECT_EQ(s.read(buffer, 8, &done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(std::string(buffer, 2), "45");
    EXPECT_EQ(s.atEnd(), 1);
    EXPECT_EQ(s.read(buffer, 8, &done), 0);
    EXPECT_EQ(done, 0);
    // Past the end also counts as the end.
    EXPECT_EQ(s.seekFromEnd(10, 0), 0);
    EXPECT_EQ(s.atEnd(), 1);
}

TEST_F(PFileStreamTest, AtEndRightAfterOpeningAnEmptyFile) {
    qktest::writeFile(path("empty"), "");
    PFileStream s;
    ASSERT_EQ(s.openFile(path("empty").c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0), 0);
    // atEnd is 1 right after opening an empty file, before any read.
    EXPECT_EQ(s.atEnd(), 1);
}

TEST_F(PFileStreamTest, CreateAppendsOrEmpties) {
    qktest::writeFile(path("log"), "first;");
    {
        PFileStream s;
        // Append 1 opens the existing file with its position at the end: 6, the length of
        // "first;".
        ASSERT_EQ(s.create(path("log").c_str(), 1), 0);
        EXPECT_EQ(s.isOpen(), 1);
        EXPECT_EQ(s.tell(), 6);
        EXPECT_EQ(s.writeString("second;"), 0);
    }
    EXPECT_EQ(qktest::readFile(path("log")), "first;second;");
    {
        PFileStream s;
        // Append 0 empties the existing file, so only "third" remains afterwards.
        ASSERT_EQ(s.create(path("log").c_str(), 0), 0);
        EXPECT_EQ(s.getSize(), 0);
        EXPECT_EQ(s.writeString("third"), 0);
    }
    EXPECT_EQ(qktest::readFile(path("log")), "third");
    {
        // Append on a missing file creates it; a value other than 1 is not append.
        PFileStream s;
        ASSERT_EQ(s.create(path("new").c_str(), 1), 0);
        EXPECT_EQ(s.tell(), 0);
        PFileStream t;
        qktest::writeFile(path("two"), "xx");
        // The existing "xx" is emptied, as with 0.
        ASSERT_EQ(t.create(path("two").c_str(), 2), 0);
        EXPECT_EQ(t.getSize(), 0);
    }
    {
        PFileStream s;
        // Missing folders are not made; the create fails with path-not-found and leaves the stream
        // closed.
        EXPECT_EQ(s.create(path("no/such/dir").c_str(), 1),
                  static_cast<int>(os::ERROR_PATH_NOT_FOUND));
        EXPECT_EQ(s.isOpen(), 0);
    }
}

TEST_F(PFileStreamTest, CreateKeepsStoredOpenParameters) {
    PFileStream s;
    s.setFile(path("x").c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0);
    // create takes the new name c but leaves the access, share and mode stored by setFile in
    // place.
    ASSERT_EQ(s.create(path("c").c_str(), 0), 0);
    EXPECT_EQ(s.writeString("written"), 0); // create always has write access
    EXPECT_EQ(s.close(), 0);
    // open() uses the stored open mode 0 (existing only) and read access, on the stored name c.
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.writeString("no"), static_cast<int>(os::ERROR_ACCESS_DENIED));
    EXPECT_STREQ(s.fileName(), path("c").c_str());
}

TEST_F(PFileStreamTest, LongNamesAreStoredCutAndNotOpened) {
    const std::string longName = path(std::string(300, 'L'));
    ASSERT_GT(longName.size(), 259u);
    PFileStream s;
    // setFile accepts the long name with 0, storing only its first 259 characters; open then
    // refuses it with the range error instead of opening the cut name.
    EXPECT_EQ(s.setFile(longName.c_str(), os::GENERIC_READ, 0, 2), 0);
    EXPECT_EQ(std::strlen(s.fileName()), 259u);
    EXPECT_EQ(std::string(s.fileName()), longName.substr(0, 259));
    EXPECT_EQ(s.open(), static_cast<int>(os::ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(s.isOpen(), 0);

    // The cut name exists as a file: it must not be opened in place of the long one.
    const std::string cut = longName.substr(0, 259);
    const std::string leaf = cut.substr(cut.find_last_of('/') + 1);
    // The cut name can only exist as a file when its last part fits 255 characters, the usual
    // limit for one name.
    if (leaf.size() <= 255) {
        qktest::writeFile(cut, "other file");
        EXPECT_EQ(s.openFile(longName.c_str(), os::GENERIC_READ, 0, 0),
                  static_cast<int>(os::ERROR_FILENAME_EXCED_RANGE));
        EXPECT_EQ(s.create(longName.c_str(), 0), static_cast<int>(os::ERROR_FILENAME_EXCED_RANGE));
        EXPECT_EQ(s.create(longName.c_str(), 1), static_cast<int>(os::ERROR_FILENAME_EXCED_RANGE));
        // None of the three refused calls touched the file at the cut name.
        EXPECT_EQ(qktest::readFile(cut), "other file");
    }
    // A name of exactly 259 characters is kept whole.
    const std::string exact = (dir.path() + "/" + std::string(400, 'e')).substr(0, 259);
    s.setFile(exact.c_str(), os::GENERIC_READ, 0, 0);
    EXPECT_EQ(std::string(s.fileName()), exact);
    // Only the range error is ruled out; the open may still fail otherwise, since no such file was
    // made and mode 0 does not create one.
    EXPECT_NE(s.open(), static_cast<int>(os::ERROR_FILENAME_EXCED_RANGE));
}

TEST_F(PFileStreamTest, SeeksWithLowAndHighWords) {
    PFileStream s;
    ASSERT_EQ(s.create(path("seek").c_str(), 0), 0);
    EXPECT_EQ(s.writeString("0123456789"), 0);
    // Low and high words form one 64-bit offset: (1 << 32) + 5 from the start, 4 + (-2) = 2 from
    // the current position, 10 - 3 = 7 from the end, and 10 + 6 = 16 past the end.
    EXPECT_EQ(s.seekFromStart(5, 1), 0);
    EXPECT_EQ(s.tell(), (int64_t(1) << 32) + 5);
    EXPECT_EQ(s.seekFromStart(4, 0), 0);
    EXPECT_EQ(s.seekFromCurrent(0xFFFFFFFEu, -1), 0); // -2
    EXPECT_EQ(s.tell(), 2);
    EXPECT_EQ(s.seekFromEnd(0xFFFFFFFDu, -1), 0); // -3
    EXPECT_EQ(s.tell(), 7);
    EXPECT_EQ(s.seekFromEnd(6, 0), 0);
    EXPECT_EQ(s.tell(), 16);
    // A target of -1 is refused with ERROR_NEGATIVE_SEEK, and the position stays 16.
    EXPECT_EQ(s.seekFromStart(0xFFFFFFFFu, -1), static_cast<int>(os::ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(s.tell(), 16);
}

TEST_F(PFileStreamTest, TruncateAtCurrentPosition) {
    PFileStream s;
    ASSERT_EQ(s.create(path("t").c_str(), 0), 0);
    EXPECT_EQ(s.writeString("abcdefgh"), 0);
    EXPECT_EQ(s.seekFromStart(3, 0), 0);
    // truncate cuts the file at the position, 3, leaving "abc" at the end; on a closed stream it
    // gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(s.truncate(), 0);
    EXPECT_EQ(s.getSize(), 3);
    EXPECT_EQ(s.atEnd(), 1);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(qktest::readFile(path("t")), "abc");
    EXPECT_EQ(s.truncate(), static_cast<int>(os::ERROR_INVALID_HANDLE));
}

TEST_F(PFileStreamTest, BlocksAndStringsOnDisk) {
    {
        PFileStream s;
        ASSERT_EQ(s.create(path("b").c_str(), 0), 0);
        int done = 0;
        // done counts the 2-byte length prefix too, so an empty block reports 2 and "hello"
        // reports 7.
        EXPECT_EQ(s.writeBlock16("", 0, &done), 0);
        EXPECT_EQ(done, 2);
        EXPECT_EQ(s.writeBlock16("hello", 5, &done), 0);
        EXPECT_EQ(done, 7);
        EXPECT_EQ(s.writeString("tail"), 0);
    }
    const std::string expected = ByteBuilder().u16(0).u16(5).raw("hello").raw("tail").str();
    EXPECT_EQ(qktest::readFile(path("b")), expected);

    PFileStream s;
    ASSERT_EQ(s.openFile(path("b").c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0), 0);
    char text[16];
    // inOut carries the buffer's capacity in and the string's length out; done again includes the
    // prefix.
    uint16_t inOut = sizeof text;
    int done = 0;
    EXPECT_EQ(s.readString16(text, &inOut, &done), 0);
    EXPECT_EQ(inOut, 0);
    EXPECT_STREQ(text, "");
    inOut = sizeof text;
    EXPECT_EQ(s.readString16(text, &inOut, &done), 0);
    EXPECT_EQ(inOut, 5);
    EXPECT_EQ(done, 7);
    EXPECT_STREQ(text, "hello");
}

TEST_F(PFileStreamTest, OpenCountAndClose) {
    PFileStream s;
    ASSERT_EQ(s.create(path("oc").c_str(), 0), 0);
    EXPECT_EQ(s.isOpen(), 1);
    // An open stream's flush gives 1, where a closed one gave 0.
    EXPECT_EQ(s.flush(), 1);
    // Opening again replaces the file held instead of leaking it.
    ASSERT_EQ(s.open(), 0);
    EXPECT_EQ(s.isOpen(), 1);
    EXPECT_EQ(s.close(), 0);
    EXPECT_EQ(s.isOpen(), 0);
    EXPECT_EQ(s.close(), static_cast<int>(os::ERROR_INVALID_HANDLE));
    EXPECT_EQ(s.isOpen(), 0);
}

TEST_F(PFileStreamTest, GetFileSizeOfNamedFiles) {
    qktest::writeFile(path("s1.dat"), std::string(1234, 'x'));
    qktest::writeFile(path("s0.dat"), "");
    PFileStream s;
    // getFileSize looks a file up by name without opening the stream: a wildcard matches s1.dat,
    // and a missing or null name gives -1.
    EXPECT_EQ(s.getFileSize(path("s1.dat").c_str()), 1234);
    EXPECT_EQ(s.getFileSize(path("s0.dat").c_str()), 0);
    EXPECT_EQ(s.getFileSize(path("s1.*").c_str()), 1234);
    EXPECT_EQ(s.getFileSize(path("none").c_str()), -1);
    EXPECT_EQ(s.getFileSize(nullptr), -1);
    EXPECT_EQ(s.isOpen(), 0);
}

TEST_F(PFileStreamTest, NegativeLengthsAreRefused) {
    PFileStream s;
    ASSERT_EQ(s.create(path("neg").c_str(), 0), 0);
    int done = -1;
    char c = 0;
    // A negative length is refused with ERROR_INVALID_PARAMETER before any transfer, so done is 0
    // and the size stays 0.
    EXPECT_EQ(s.write(&c, -1, &done), static_cast<int>(os::ERROR_INVALID_PARAMETER));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(s.read(&c, -1, &done), static_cast<int>(os::ERROR_INVALID_PARAMETER));
    EXPECT_EQ(s.getSize(), 0);
}

} // namespace
