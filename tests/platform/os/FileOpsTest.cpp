/*
 * Tests os::copyFile, os::deleteFile and os::isSameDirectory in a temporary folder, checking both
 * their results and the error left in os::getLastError.
 */
#include "platform/os/FileOps.h"

#include "TempDir.h"
#include "platform/os/LastError.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using qktest::readFile;
using qktest::writeFile;

TEST(CopyFile, CopiesBytesAndReplacesUnlessAsked) {
    qktest::TempDir dir;
    std::string data(100000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    writeFile(dir.file("a"), data);
    writeFile(dir.file("b"), "old");
    // With the third argument true, an existing target is refused with ERROR_FILE_EXISTS and keeps
    // its contents; with false, it is replaced.
    EXPECT_FALSE(os::copyFile(dir.file("a").c_str(), dir.file("b").c_str(), true));
    EXPECT_EQ(os::getLastError(), os::ERROR_FILE_EXISTS);
    EXPECT_EQ(readFile(dir.file("b")), "old");
    EXPECT_TRUE(os::copyFile(dir.file("a").c_str(), dir.file("b").c_str(), false));
    EXPECT_EQ(readFile(dir.file("b")), data);
    EXPECT_TRUE(os::copyFile(dir.file("a").c_str(), dir.file("c").c_str(), true));
    EXPECT_EQ(readFile(dir.file("c")), data);
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path()) ==
                  std::filesystem::directory_iterator(),
              false);
    size_t count = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++count;
    // Only a, b and c remain.
    EXPECT_EQ(count, 3u); // no temporary copy left behind
}

TEST(CopyFile, FailuresLeaveTargetAlone) {
    qktest::TempDir dir;
    writeFile(dir.file("t"), "keep");
    EXPECT_FALSE(os::copyFile(dir.file("missing").c_str(), dir.file("t").c_str(), false));
    EXPECT_EQ(os::getLastError(), os::ERROR_FILE_NOT_FOUND);
    // An empty source, a folder as source and a target in a missing folder all fail without
    // touching t.
    EXPECT_FALSE(os::copyFile("", dir.file("t").c_str(), false));
    EXPECT_FALSE(os::copyFile(dir.path().c_str(), dir.file("t").c_str(), false));
    EXPECT_FALSE(os::copyFile(dir.file("t").c_str(), dir.file("no/such/folder").c_str(), false));
    EXPECT_EQ(readFile(dir.file("t")), "keep");
}

TEST(DeleteFile, DeletesFilesOnly) {
    qktest::TempDir dir;
    writeFile(dir.file("x"), "1");
    // A backslash separator is accepted.
    EXPECT_TRUE(os::deleteFile((dir.path() + "\\x").c_str()));
    EXPECT_FALSE(qktest::fileExists(dir.file("x")));
    EXPECT_FALSE(os::deleteFile(dir.file("x").c_str()));
    EXPECT_EQ(os::getLastError(), os::ERROR_FILE_NOT_FOUND);
    // A folder is not deleted.
    EXPECT_FALSE(os::deleteFile(dir.path().c_str()));
    EXPECT_TRUE(qktest::fileExists(dir.path()));
}

TEST(SameDirectory, ComparesFoldersNotTexts) {
    qktest::TempDir dir;
    std::filesystem::create_directories(dir.file("a/b"));
    writeFile(dir.file("a/f"), "");
    const std::string a = dir.file("a");
    // Paths are compared as folders: '..' and a trailing slash lead to the same folder, while a
    // file, a missing path or an empty string never match.
    EXPECT_TRUE(os::isSameDirectory(a.c_str(), (dir.path() + "\\a\\b\\..").c_str()));
    EXPECT_TRUE(os::isSameDirectory(a.c_str(), (a + "/").c_str()));
    EXPECT_FALSE(os::isSameDirectory(a.c_str(), dir.file("a/b").c_str()));
    EXPECT_FALSE(os::isSameDirectory(a.c_str(), dir.file("missing").c_str()));
    EXPECT_FALSE(os::isSameDirectory(dir.file("a/f").c_str(), dir.file("a/f").c_str()));
    EXPECT_FALSE(os::isSameDirectory("", a.c_str()));
    // Nothing was created in either folder.
    size_t count = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(a))
        ++count;
    // a holds only b and f.
    EXPECT_EQ(count, 2u);
}

} // namespace
