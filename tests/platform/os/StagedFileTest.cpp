// The file layer's one write-beside-rename and its link rule: names at the system's longest
// length, names planted where staging files go, a folder renamed away while a file is staged,
// mode and owner kept, and links followed only where no other user can have planted them.
#include "platform/os/StagedFile.h"
#include "platform/os/ReplaceFile.h"

#include "TempDir.h"
#include "platform/os/LastError.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qktest::readFile;
using qktest::writeFile;

std::set<std::string> names(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(StagedFile, ReplacesANameOfTheLongestLengthAndLeavesNothingBeside) {
    qktest::TempDir dir;
    const std::string longest = dir.file(std::string(255, 'n'));
    writeFile(longest, "old");
    ASSERT_EQ(::chmod(longest.c_str(), 0604), 0);
    ASSERT_TRUE(os::replaceFileContents(longest, "new")) << os::getLastError();
    EXPECT_EQ(readFile(longest), "new");
    EXPECT_EQ(modeOf(longest), 0604u);

    // Each way of committing, under the longest name, unnamed staging file or not.
    const std::string fresh = dir.file(std::string(254, 'f') + "x");
    os::StagedFile staged;
    ASSERT_TRUE(staged.begin(fresh.c_str())) << staged.error();
    ASSERT_TRUE(staged.write("abc", 3));
    ASSERT_TRUE(staged.commitNew(0640)) << staged.error();
    EXPECT_EQ(readFile(fresh), "abc");
    ASSERT_TRUE(staged.begin(fresh.c_str())) << staged.error();
    ASSERT_TRUE(staged.write("de", 2));
    ASSERT_TRUE(staged.commitReplace()) << staged.error();
    EXPECT_EQ(readFile(fresh), "de");
    EXPECT_EQ(modeOf(fresh), 0640u);
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{fs::path(longest).filename().string(),
                                                        fs::path(fresh).filename().string()}));
}

TEST(StagedFile, NamesPlantedWhereStagingFilesGoAreNeitherFollowedNorOverwritten) {
    qktest::TempDir dir;
    const std::string victim = dir.file("victim");
    writeFile(victim, "precious");
    fs::create_directory(dir.file("work"));
    // The next staging names of this process, as links to the victim.
    std::set<std::string> planted;
    for (int i = 0; i < 300; ++i) {
        const std::string name = os::stagingName("kit");
        ASSERT_EQ(::symlink(victim.c_str(), (dir.file("work/") + name).c_str()), 0);
        planted.insert(name);
    }
    const std::string target = dir.file("work/t");
    for (int round = 0; round < 3; ++round) {
        os::StagedFile staged;
        ASSERT_TRUE(staged.begin(target.c_str())) << staged.error();
        ASSERT_TRUE(staged.write("mine", 4));
        ASSERT_TRUE(staged.commitOver(0600)) << staged.error();
    }
    EXPECT_EQ(readFile(target), "mine");
    EXPECT_EQ(readFile(victim), "precious");
    planted.insert("t");
    EXPECT_EQ(names(dir.file("work")), planted);
}

TEST(StagedFile, ALinkAtTheTargetIsReplacedNotWrittenThrough) {
    qktest::TempDir dir;
    writeFile(dir.file("victim"), "precious");
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("t").c_str()), 0);
    os::StagedFile staged;
    ASSERT_TRUE(staged.begin(dir.file("t").c_str()));
    ASSERT_TRUE(staged.write("x", 1));
    ASSERT_TRUE(staged.commitReplace());
    EXPECT_EQ(readFile(dir.file("victim")), "precious");
    EXPECT_EQ(readFile(dir.file("t")), "x");
    EXPECT_FALSE(fs::is_symlink(dir.file("t")));

    // In place, a link is refused.
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file("u").c_str()), 0);
    EXPECT_FALSE(staged.beginInPlace(dir.file("u").c_str()));
    EXPECT_EQ(readFile(dir.file("victim")), "precious");
}

// The folder is held from the start: one renamed away and replaced by another meanwhile gets the
// file, and the folder put in its place gets nothing.
TEST(StagedFile, AFolderRenamedAwayMeanwhileStillGetsTheFile) {
    qktest::TempDir dir;
    fs::create_directory(dir.file("held"));
    os::StagedFile staged;
    ASSERT_TRUE(staged.begin(dir.file("held/f").c_str()));
    ASSERT_TRUE(staged.write("data", 4));
    fs::rename(dir.file("held"), dir.file("moved"));
    fs::create_directory(dir.file("held"));
    ASSERT_TRUE(staged.commitNew(0600)) << staged.error();
    EXPECT_EQ(readFile(dir.file("moved/f")), "data");
    EXPECT_TRUE(names(dir.file("held")).empty());
}

TEST(StagedFile, ACommitThatCannotNameTheFileLeavesNothing) {
    qktest::TempDir dir;
    writeFile(dir.file("taken"), "old");
    os::StagedFile staged;
    ASSERT_TRUE(staged.begin(dir.file("taken").c_str()));
    ASSERT_TRUE(staged.write("new", 3));
    EXPECT_FALSE(staged.commitNew(0600));
    EXPECT_NE(staged.error().find("a file of that name appeared"), std::string::npos)
        << staged.error();
    staged.begin(dir.file("other").c_str()); // the first is discarded
    EXPECT_EQ(readFile(dir.file("taken")), "old");
    EXPECT_EQ(names(dir.path()), std::set<std::string>{"taken"});
}

TEST(StagedFile, AReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a file of another user's";
    qktest::TempDir dir;
    const std::string f = dir.file("theirs");
    writeFile(f, "old");
    ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    ASSERT_TRUE(os::replaceFileContents(f, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(f), "new");
}

// Where a link may be followed: the rows name the folder's mode, who owns the folder and who made
// the link, and whether the write goes to the link's target.
TEST(OpenWriteTarget, FollowsOnlyLinksNoOtherUserCanHavePlanted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make links of another user's";
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"my link in a shared sticky folder", 01777, 0, 0, true},
        {"another user's link in a shared sticky folder", 01777, 0, 65534, false},
        {"another user's link in a folder its group can write", 0775, 0, 65534, false},
        {"another user's link in their own folder", 0755, 65534, 65534, false},
        {"another user's link in my private folder", 0755, 0, 65534, true},
    };
    for (const Case& c : cases) {
        qktest::TempDir dir;
        const std::string victim = dir.file("victim");
        writeFile(victim, "precious");
        const std::string shared = dir.file("shared");
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        const std::string link = shared + "/merged";
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        os::Folder folder;
        std::string leaf;
        std::string why;
        EXPECT_EQ(os::openWriteTarget(link, false, folder, leaf, &why), c.followed) << c.what;
        EXPECT_EQ(os::replaceFileContents(link, "written"), c.followed) << c.what;
        EXPECT_EQ(readFile(victim), c.followed ? "written" : "precious") << c.what;
        if (!c.followed) {
            EXPECT_EQ(why, "it is a symbolic link that another user made in a folder others can "
                           "write")
                << c.what;
            EXPECT_EQ(os::getLastError(), os::ERROR_ACCESS_DENIED) << c.what;
        }
    }
}

TEST(OpenWriteTarget, FollowsRelativeLinksFromTheirOwnFolderAndRefusesLoops) {
    qktest::TempDir dir;
    fs::create_directories(dir.file("a/b"));
    writeFile(dir.file("a/b/real"), "old");
    ASSERT_EQ(::symlink("b/real", dir.file("a/rel").c_str()), 0);
    ASSERT_EQ(::symlink("a/rel", dir.file("top").c_str()), 0);
    ASSERT_TRUE(os::replaceFileContents(dir.file("top"), "new"));
    EXPECT_EQ(readFile(dir.file("a/b/real")), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("top")));

    ASSERT_EQ(::symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", dir.file("loop2").c_str()), 0);
    os::Folder folder;
    std::string leaf;
    std::string why;
    EXPECT_FALSE(os::openWriteTarget(dir.file("loop1"), true, folder, leaf, &why));
    EXPECT_EQ(why, "too many levels of symbolic links");
    ASSERT_EQ(::symlink("nothing", dir.file("dangling").c_str()), 0);
    EXPECT_FALSE(os::openWriteTarget(dir.file("dangling"), false, folder, leaf, &why));
    EXPECT_EQ(why, "the symbolic link leads to nothing");
    ASSERT_TRUE(os::openWriteTarget(dir.file("dangling"), true, folder, leaf, &why));
    EXPECT_EQ(leaf, "nothing");
}

// A link on the way to a folder is judged as a link at the name is: a staged write below a link
// another user planted in a shared folder is refused, and nothing reaches the link's target.
TEST(OpenFolderPath, RefusesAFolderReachedThroughAnotherUsersLinkInASharedFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make links of another user's";
    qktest::TempDir dir;
    fs::create_directories(dir.file("target"));
    fs::create_directories(dir.file("shared"));
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
    const std::string link = dir.file("shared/inst");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    os::Folder folder;
    std::string why;
    EXPECT_FALSE(os::openFolderPath(link + "/doc", folder, &why));
    EXPECT_EQ(why, "it is a symbolic link that another user made in a folder others can write");
    os::StagedFile staged;
    EXPECT_FALSE(staged.begin((link + "/readme.txt").c_str()));
    EXPECT_NE(staged.error().find("another user made"), std::string::npos) << staged.error();
    EXPECT_FALSE(os::makeFolderChecked(link + "/doc", &why));
    EXPECT_TRUE(names(dir.file("target")).empty());

    // The user's own link there is followed.
    ASSERT_EQ(::lchown(link.c_str(), 0, 0), 0);
    ASSERT_TRUE(os::makeFolderChecked(link + "/doc", &why)) << why;
    ASSERT_TRUE(staged.begin((link + "/doc/readme.txt").c_str())) << staged.error();
    ASSERT_TRUE(staged.write("r", 1));
    ASSERT_TRUE(staged.commitNew(0644));
    EXPECT_EQ(readFile(dir.file("target/doc/readme.txt")), "r");
}

// A folder walked to once is held for the next write into it, but only while its path still
// leads there: a folder removed and made again, or a planted link in its place, is walked anew.
TEST(OpenFolderPath, AHeldFolderServesOnlyWhileItsPathStillLeadsThere) {
    qktest::TempDir dir;
    const std::string inst = dir.file("inst");
    fs::create_directories(inst);
    os::Folder folder;
    std::string why;
    ASSERT_TRUE(os::openFolderPath(inst, folder, &why)) << why;

    // Removed and made again: the write lands in the new folder.
    fs::remove_all(inst);
    fs::create_directories(inst);
    os::StagedFile staged;
    ASSERT_TRUE(staged.begin((inst + "/a.txt").c_str())) << staged.error();
    ASSERT_TRUE(staged.write("a", 1));
    ASSERT_TRUE(staged.commitNew(0644));
    EXPECT_EQ(readFile(inst + "/a.txt"), "a");
    os::Folder remade;
    ASSERT_TRUE(remade.open(inst));
    ASSERT_TRUE(os::openFolderPath(inst, folder, &why)) << why;
    EXPECT_TRUE(folder.facts().sameObjectAs(remade.facts()));

    // A link put in its place is judged as on a first walk.
    fs::create_directories(dir.file("elsewhere"));
    fs::rename(inst, dir.file("aside"));
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), inst.c_str()), 0);
    ASSERT_TRUE(os::openFolderPath(inst, folder, &why)) << why;
    os::Folder elsewhere;
    ASSERT_TRUE(elsewhere.open(dir.file("elsewhere")));
    EXPECT_TRUE(folder.facts().sameObjectAs(elsewhere.facts()));
    // Another user's link to another folder there, in a folder others can write, is refused.
    if (::geteuid() == 0) {
        fs::create_directories(dir.file("victim"));
        ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
        fs::remove(inst);
        ASSERT_EQ(::symlink(dir.file("victim").c_str(), inst.c_str()), 0);
        ASSERT_EQ(::lchown(inst.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(os::openFolderPath(inst, folder, &why));
        EXPECT_EQ(why, "it is a symbolic link that another user made in a folder others can write");
        ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    }
}

} // namespace
