#include "platform/os/ProfileFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

using qktest::readFile;
using qktest::writeFile;

TEST(ProfileFile, ReadsNamesWithoutRegardToCase) {
    qktest::TempDir dir;
    const std::string f = dir.file("a.ini");
    writeFile(f, "; comment\r\n[Paths]\r\n Root = C:\\App \r\nEmpty=\r\n[Other]\nRoot=x\n");
    std::string v;
    EXPECT_TRUE(os::readProfileString(f.c_str(), "paths", "ROOT", "d", v));
    EXPECT_EQ(v, "C:\\App");
    EXPECT_TRUE(os::readProfileString(f.c_str(), "Paths", "Empty", "d", v));
    EXPECT_EQ(v, "");
    EXPECT_FALSE(os::readProfileString(f.c_str(), "Paths", "None", "d", v));
    EXPECT_EQ(v, "d");
    EXPECT_FALSE(os::readProfileString(dir.file("missing.ini").c_str(), "P", "K", nullptr, v));
    EXPECT_EQ(v, "");
    EXPECT_EQ(os::readProfileKeys(f.c_str(), "PATHS"), (std::vector<std::string>{"Root", "Empty"}));
    EXPECT_TRUE(os::readProfileKeys(f.c_str(), "Nope").empty());
}

TEST(ProfileFile, WritesCreateReplaceAndDeleteInPlace) {
    qktest::TempDir dir;
    const std::string f = dir.path() + "\\b.ini";
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "k", "1"));
    EXPECT_EQ(readFile(dir.file("b.ini")), "[S]\r\nk=1\r\n");
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "T", "a", "2"));
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "s", "j", "3"));
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "K", "4"));
    EXPECT_EQ(readFile(dir.file("b.ini")), "[S]\r\nK=4\r\nj=3\r\n[T]\r\na=2\r\n");
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "k", nullptr));
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "gone", nullptr));
    EXPECT_EQ(readFile(dir.file("b.ini")), "[S]\r\nj=3\r\n[T]\r\na=2\r\n");
}

TEST(ProfileFile, KeepsOtherLinesAndFailsCleanly) {
    qktest::TempDir dir;
    const std::string f = dir.file("c.ini");
    writeFile(f, "[S]\nodd line\nk=1\n\n[U]\n");
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "n", "2"));
    EXPECT_EQ(readFile(f), "[S]\r\nodd line\r\nk=1\r\nn=2\r\n\r\n[U]\r\n");
    EXPECT_FALSE(os::writeProfileString(dir.file("no/dir.ini").c_str(), "S", "k", "v"));
    EXPECT_FALSE(os::writeProfileString(f.c_str(), "S", "", "v"));
    EXPECT_FALSE(os::writeProfileString(dir.path().c_str(), "S", "k", "v")); // a folder
}

} // namespace
