#include "platform/os/ProfileFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(readFile(f), "[S]\nodd line\nk=1\nn=2\n\n[U]\n");
    EXPECT_FALSE(os::writeProfileString(dir.file("no/dir.ini").c_str(), "S", "k", "v"));
    EXPECT_FALSE(os::writeProfileString(f.c_str(), "S", "", "v"));
    EXPECT_FALSE(os::writeProfileString(dir.path().c_str(), "S", "k", "v")); // a folder
}

// Values in one pair of quotes read without them, as the system's profile reader gives them.
TEST(ProfileFile, OnePairOfQuotesIsNotPartOfTheValue) {
    qktest::TempDir dir;
    const std::string f = dir.file("q.ini");
    writeFile(f, "[S]\r\na=\"C:\\Program Files\"\r\nb='x'\r\nc=\"\"\"\r\nd=\"x'\r\ne=\"\r\n"
                 "f= \"a b\" \r\n");
    struct Case {
        const char* key;
        const char* value; // as read
        const char* text;  // as the file holds it
    };
    const Case cases[] = {
        {"a", "C:\\Program Files", "\"C:\\Program Files\""},
        {"b", "x", "'x'"},
        {"c", "\"", "\"\"\""},
        {"d", "\"x'", "\"x'"},
        {"e", "\"", "\""},
        {"f", "a b", "\"a b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string v, t;
        EXPECT_TRUE(os::readProfileString(f.c_str(), "S", c.key, nullptr, v));
        EXPECT_EQ(v, c.value);
        EXPECT_TRUE(os::readProfileText(f.c_str(), "S", c.key, t));
        EXPECT_EQ(t, c.text);
    }
}

// A change leaves every byte it does not change: line ends of the file's own kind (LF stays
// LF), a missing final line end (none is added), a byte-order mark (the section after it is
// found, not appended a second time).
TEST(ProfileFile, ChangesKeepTheFilesOwnBytes) {
    struct Case {
        const char* before;
        const char* section;
        const char* key;
        const char* value; // null deletes
        const char* after;
    };
    const Case cases[] = {
        {"[S]\na=1\n", "S", "b", "2", "[S]\na=1\nb=2\n"},
        {"[S]\na=1", "S", "b", "2", "[S]\na=1\nb=2"},
        {"[S]\na=1", "S", "a", "3", "[S]\na=3"},
        {"[S]\r\na=1\r\n\r\n[T]\r\nx=1", "S", "b", "2", "[S]\r\na=1\r\nb=2\r\n\r\n[T]\r\nx=1"},
        {"[S]\na=1\r\nb=2", "T", "c", "3", "[S]\na=1\r\nb=2\n[T]\nc=3"},
        {"\xEF\xBB\xBF[S]\r\na=1\r\n", "S", "a", "2", "\xEF\xBB\xBF[S]\r\na=2\r\n"},
        {"\xEF\xBB\xBF"
         "a=0\r\n[S]\r\n",
         "S", "k", "v",
         "\xEF\xBB\xBF"
         "a=0\r\n[S]\r\nk=v\r\n"},
        {"[S]\na=1\nb=2", "S", "b", nullptr, "[S]\na=1"},
        {"[S]\n  a = 1 \n; note\n", "S", "b", "2", "[S]\n  a = 1 \n; note\nb=2\n"},
        {"[S]", "S", "a", "1", "[S]\r\na=1"},
        {"", "S", "a", "1", "[S]\r\na=1\r\n"},
    };
    qktest::TempDir dir;
    const std::string f = dir.file("k.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        writeFile(f, c.before);
        ASSERT_TRUE(os::writeProfileString(f.c_str(), c.section, c.key, c.value));
        EXPECT_EQ(readFile(f), c.after);
    }
}

// A name with several sections: the first is read and written, never a mix, so a key deleted
// from the first does not read from a later section.
TEST(ProfileFile, OnlyTheFirstSectionOfANameCounts) {
    qktest::TempDir dir;
    const std::string f = dir.file("d.ini");
    writeFile(f, "[S]\na=1\n[T]\nz=0\n[s]\nb=2\na=9\n");
    std::string v;
    EXPECT_FALSE(os::readProfileString(f.c_str(), "S", "b", nullptr, v));
    EXPECT_TRUE(os::readProfileString(f.c_str(), "S", "a", nullptr, v));
    EXPECT_EQ(v, "1");
    EXPECT_EQ(os::readProfileKeys(f.c_str(), "S"), std::vector<std::string>{"a"});
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "a", nullptr));
    EXPECT_FALSE(os::readProfileString(f.c_str(), "S", "a", nullptr, v));
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "b", "3"));
    EXPECT_EQ(readFile(f), "[S]\nb=3\n[T]\nz=0\n[s]\nb=2\na=9\n");
}

// A name in the file that holds a NUL byte is not the name before the NUL: the writer leaves
// such a line alone and replaces the real key's line.
TEST(ProfileFile, ANameWithANulByteIsNotItsPrefix) {
    qktest::TempDir dir;
    const std::string f = dir.file("n.ini");
    const std::string nul("\0", 1);
    writeFile(f, "[S" + nul + "x]\nk=0\n[S]\nk" + nul + "x=1\nk=2\n");
    std::string v;
    EXPECT_TRUE(os::readProfileString(f.c_str(), "S", "k", nullptr, v));
    EXPECT_EQ(v, "2");
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "k", "3"));
    EXPECT_EQ(readFile(f), "[S" + nul + "x]\nk=0\n[S]\nk" + nul + "x=1\nk=3\n");
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "k", nullptr));
    EXPECT_FALSE(os::readProfileString(f.c_str(), "S", "k", nullptr, v));
}

TEST(ProfileFile, RemovesASectionOnlyWhenEmpty) {
    struct Case {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"[A]\na=1\n[S]\n", "[A]\na=1\n"}, {"[A]\na=1\n[S]\n\n[B]\nb=1", "[A]\na=1\n[B]\nb=1"},
        {"[A]\na=1\r\n[S]", "[A]\na=1"},   {"[S]\n; mine\n", "[S]\n; mine\n"},
        {"[S]\nk=v\n", "[S]\nk=v\n"},      {"[A]\n", "[A]\n"},
    };
    qktest::TempDir dir;
    const std::string f = dir.file("r.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        writeFile(f, c.before);
        EXPECT_TRUE(os::removeEmptyProfileSection(f.c_str(), "S"));
        EXPECT_EQ(readFile(f), c.after);
    }
    EXPECT_TRUE(os::hasProfileSection(f.c_str(), "a"));
    EXPECT_FALSE(os::hasProfileSection(f.c_str(), "S"));
}

// The replace writes a new file beside the old one and renames it: the old file's mode stays,
// a link stays a link (its target is replaced), and a name planted where the temporary file
// goes is neither followed nor overwritten.
TEST(ProfileFile, ReplaceKeepsModeAndLinksAndIgnoresPlantedNames) {
    qktest::TempDir dir;
    const std::string f = dir.file("m.ini");
    writeFile(f, "[S]\na=1\n");
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    const std::string victim = dir.file("victim");
    writeFile(victim, "precious");
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(
            ::symlink(
                victim.c_str(),
                (f + ".qkini-" + std::to_string(::getpid()) + "-" + std::to_string(i)).c_str()),
            0);
    ASSERT_TRUE(os::writeProfileString(f.c_str(), "S", "a", "2"));
    EXPECT_EQ(readFile(f), "[S]\na=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(victim), "precious");

    const std::string link = dir.file("link.ini");
    ASSERT_EQ(::symlink(f.c_str(), link.c_str()), 0);
    ASSERT_TRUE(os::writeProfileString(link.c_str(), "S", "b", "3"));
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(f), "[S]\na=2\nb=3\n");
    ASSERT_EQ(::symlink(dir.file("nothing").c_str(), dir.file("dangling.ini").c_str()), 0);
    EXPECT_FALSE(os::writeProfileString(dir.file("dangling.ini").c_str(), "S", "k", "v"));
    EXPECT_FALSE(qktest::fileExists(dir.file("nothing")));
}

} // namespace
