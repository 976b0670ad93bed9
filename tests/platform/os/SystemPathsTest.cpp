/*
 * Checks the OS layer's path and process-text helpers: the temporary folder path, temporary file
 * names, this program's file name and the joining of arguments into one command line. Tests that
 * change TMPDIR use the TmpDirEnv fixture, which saves the variable before each test and puts it
 * back after, so later tests see the environment unchanged. Temporary names are tried with a given
 * number, which only builds the name, and with number zero, which picks a free name and claims it
 * on disk. The module name and the process command line are both expected to contain the test
 * binary's name "os_system_tests".
 */
#include "platform/os/SystemPaths.h"

#include "TempDir.h"
#include "platform/os/File.h"
#include "platform/os/LastError.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

// Fixture for tests that set or unset TMPDIR; it remembers whether the variable existed and its
// text so TearDown can restore exactly that state.
class TmpDirEnv : public ::testing::Test {
protected:
    void SetUp() override {
        // getenv gives null for an unset variable, which is kept apart from a variable set to an
        // empty string.
        const char* old = std::getenv("TMPDIR");
        // hadOld_ records set versus unset, because old_ alone cannot tell an empty value from a
        // missing one.
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
    }
    void TearDown() override {
        // A variable that existed is written back with overwrite on; one that did not exist is
        // removed, not left set to empty.
        if (hadOld_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(TmpDirEnv, TempPathEndsInSeparatorAndRespectsBufferSize) {
    ::setenv("TMPDIR", "/var/tmpx", 1);
    char buffer[64];
    // The returned count excludes the NUL: "/var/tmpx" is 9 characters and the added '/' makes 10.
    EXPECT_EQ(os::getTempPath(sizeof buffer, buffer), 10u);
    EXPECT_STREQ(buffer, "/var/tmpx/");
    // A 10-byte buffer holds the 10 characters but not the terminating NUL, so the call fails,
    // returns 0 and sets the last error.
    EXPECT_EQ(os::getTempPath(10, buffer), 0u); // no room for the NUL
    EXPECT_EQ(os::getLastError(), os::ERROR_FILENAME_EXCED_RANGE);
    ::unsetenv("TMPDIR");
    // With TMPDIR unset the path falls back to "/tmp/", 5 characters.
    EXPECT_EQ(os::getTempPath(sizeof buffer, buffer), 5u);
    EXPECT_STREQ(buffer, "/tmp/");
}

TEST(TempFileName, GivenNumberBuildsNameWithoutCreatingFile) {
    qktest::TempDir dir;
    char out[260];
    // A nonzero number is returned as given; the name is the prefix's first three characters, the
    // number in upper-case hex (0x2A gives "2A") and ".TMP".
    EXPECT_EQ(os::getTempFileName(dir.path().c_str(), "qninstall", 0x2A, out), 0x2Au);
    // The folder has no trailing separator, so a backslash is put between folder and name.
    EXPECT_EQ(std::string(out), dir.path() + "\\qni2A.TMP");
    // Given a number, the call only builds the name and creates no file.
    EXPECT_FALSE(qktest::fileExists(dir.file("qni2A.TMP")));
    // A folder that already ends in '/' gets no extra separator; the two-letter prefix "ab" is
    // used whole and 255 becomes "FF".
    EXPECT_EQ(os::getTempFileName((dir.path() + "/").c_str(), "ab", 255, out), 255u);
    EXPECT_EQ(std::string(out), dir.path() + "/abFF.TMP");
}

TEST(TempFileName, NumberZeroClaimsAFreeName) {
    qktest::TempDir dir;
    char a[260];
    char b[260];
    // Number zero makes the call choose the number itself; a nonzero return means a name was
    // found.
    ASSERT_NE(os::getTempFileName(dir.path().c_str(), "tst", 0, a), 0u);
    ASSERT_NE(os::getTempFileName(dir.path().c_str(), "tst", 0, b), 0u);
    // The first file now exists on disk, so the second call must choose a different name.
    EXPECT_STRNE(a, b);
    // The names use the layer's backslash separator, so they are turned into native paths before
    // being looked up on disk.
    EXPECT_TRUE(qktest::fileExists(os::toNativePath(a)));
    EXPECT_TRUE(qktest::fileExists(os::toNativePath(b)));
}

TEST(TempFileName, TooLongIsRefused) {
    char out[260];
    // A 300-character folder cannot fit the 260-byte output, so the call refuses with 0 and
    // ERROR_FILENAME_EXCED_RANGE.
    const std::string folder(300, 'x');
    EXPECT_EQ(os::getTempFileName(folder.c_str(), "abc", 1, out), 0u);
    EXPECT_EQ(os::getLastError(), os::ERROR_FILENAME_EXCED_RANGE);
}

TEST(ModuleFileName, NamesThisProgram) {
    char buffer[4096];
    // The return is the length of the path written, without its NUL.
    uint32_t n = os::getModuleFileName(buffer, sizeof buffer);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buffer).size(), n);
    EXPECT_NE(std::string(buffer).find("os_system_tests"), std::string::npos);
    char small[4];
    // A buffer too small for the path gives 0 and is left holding an empty string, not a cut path.
    EXPECT_EQ(os::getModuleFileName(small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
}

TEST(CommandLineText, QuotesWhatTheOptionReaderNeedsQuoted) {
    struct Case {
        std::vector<const char*> argv;
        const char* expected;
    };
    // Each case pairs an argument vector with the single line expected; arguments holding spaces,
    // tabs or nothing are wrapped in double quotes.
    const Case cases[] = {
        {{"prog", "-a=1", "-b"}, "prog -a=1 -b"},
        {{"/x y/prog", "-configFile=C:\\My Files\\c.ini"},
         "\"/x y/prog\" \"-configFile=C:\\My Files\\c.ini\""},
        {{"p", ""}, "p \"\""},
        {{"p", "-v=say \"hi\""}, "p \"-v=say \xAC\"hi\xAC\"\""},
        {{"p", "-t=a\tb"}, "p \"-t=a\tb\""},
        // Values the option reader would read otherwise are quoted on their own or escaped.
        {{"p", "-a=", "-b=  x", "-c==", "-d"}, "p -a=\"\" -b=\"  x\" -c=\"=\" -d"},
        {{"p", "-v=\xAC\xD0\xAC\xC3"}, "p -v=\xAC\xAC\xD0\xAC\xAC\xC3"},
        {{"p", "-v=\xD0 \""}, "p \"-v=\xAC\xD0 \xAC\"\""},
        {{"/my \xD0/p"}, "\"/my \xD0/p\""},
    };
    // argc is taken from the vector's size, so every case passes exactly its own arguments.
    for (const Case& c : cases)
        EXPECT_EQ(os::joinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
}

TEST(CommandLineText, ProcessLineStartsWithThisProgram) {
    // The line comes from the running process, so it begins with the test binary's path.
    std::string line = os::getCommandLine();
    EXPECT_NE(line.find("os_system_tests"), std::string::npos);
    EXPECT_EQ(os::getCommandLine(), os::getCommandLine()); // read once
}

} // namespace
