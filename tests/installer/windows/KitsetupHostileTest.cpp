// The packed installer program when runs meet one another or fail on the way: what an earlier
// run left is judged by what is on disk, two runs of a product never interleave, a failure is
// reported on standard error with its exit code, and whatever happens the user's files come back
// byte for byte through the next run and the uninstall entry.
#include "KitsetupWorld.h"
#include "platform/os/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using qktest::readFile;
using qktest::writeFile;

class KitsetupHostileTest : public qktest::KitsetupWorld {
protected:
    // The uninstall through the entry succeeds and gives back what the user had.
    void uninstallGivesBackEverything() {
        ASSERT_EQ(uninstall(), 0) << out("uninstall") << err("uninstall");
        EXPECT_FALSE(hasEntry());
        EXPECT_EQ(afterUninstall(), before);
    }
};

TEST_F(KitsetupHostileTest, AnEntryWithoutItsCommandIsAnUnfinishedRun) {
    const std::string setup = pack();
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    // What a run killed while its entry was written left: the log in its place and still in the
    // run folder, the product's key without the command that removes the product.
    os::RegistryKey product;
    ASSERT_EQ(product.open(os::RegistryHive::LocalMachine,
                           (std::string(kUninstallKey) + "\\" + kProduct).c_str(), os::KEY_WRITE),
              os::ERROR_SUCCESS);
    ASSERT_EQ(product.deleteValue("UninstallString"), os::ERROR_SUCCESS);
    ASSERT_EQ(::link((inst + "/install.log").c_str(), (runFolder() + "/install.log").c_str()), 0);

    // The next run undoes that run first (the user's files come back), then installs.
    ASSERT_EQ(install(setup, "again"), 0) << err("again");
    EXPECT_NE(out("again").find("Restore " + inst + "\\notes.txt"), std::string::npos);
    EXPECT_EQ(readFile(inst + "/notes.txt"), "the package's notes, version 0");
    uninstallGivesBackEverything();
    // The uninstaller the entry runs and its description go last of the files, whatever the
    // file set's order.
    const std::string text = out("uninstall");
    const size_t own = text.find("Delete " + inst + "\\kitsetup");
    ASSERT_NE(own, std::string::npos) << text;
    EXPECT_EQ(text.find("Delete ", own + 1), text.find("Delete " + inst + "\\uninstall.xml"))
        << text;
    EXPECT_LT(text.find("Delete " + inst + "\\data\\large.bin"), own) << text;
}

TEST_F(KitsetupHostileTest, ARunWaitsForAnotherOrRefusesChangingNothing) {
    const std::string setup = pack();
    makeUserTree();
    ASSERT_EQ(install(setup, "first"), 0) << err("first");
    ASSERT_EQ(uninstall("first-uninstall"), 0);
    const std::string runs = runFolder();
    ASSERT_FALSE(runs.empty());
    const auto records = names(runs);
    const auto world = this->world();
    // Another run holds the product's run folder.
    {
        const int fd = ::open(runs.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        environment("QK_INSTALL_LOCK_WAIT_MS", "200");
        EXPECT_EQ(install(setup, "refused"), 5); // refused before any change
        ::close(fd);
    }
    EXPECT_NE(err("refused").find("another installation of Hostile Kit is running"),
              std::string::npos)
        << err("refused");
    EXPECT_EQ(this->world(), world);
    EXPECT_EQ(names(runs), records);
}

TEST_F(KitsetupHostileTest, TwoInstallsAtOnceEndAsOneInstallation) {
    const std::string setup = pack();
    makeUserTree();
    const pid_t a = qktest::spawnChild({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("a.out"),
                                       dir.file("a.err"));
    const pid_t b = qktest::spawnChild({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("b.out"),
                                       dir.file("b.err"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The second waits for the first, then replaces it as a previous version.
    EXPECT_EQ(qktest::waitChild(a, 120), 0) << err("a");
    EXPECT_EQ(qktest::waitChild(b, 120), 0) << err("b");
    EXPECT_EQ(readFile(inst + "/secret.cfg"), "key=package\n");
    uninstallGivesBackEverything();
}

// Runs with one registry but state folders of their own meet at the product's lock in the
// registry store: one waits for the other, or is refused while the other holds it.
TEST_F(KitsetupHostileTest, RunsWithOtherStateFoldersButOneRegistryWaitForEachOther) {
    const std::string setup = pack();
    makeUserTree();
    const pid_t a = qktest::spawnChild({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("a.out"),
                                       dir.file("a.err"));
    environment("XDG_STATE_HOME", dir.file("state2"));
    const pid_t b = qktest::spawnChild({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("b.out"),
                                       dir.file("b.err"));
    environment("XDG_STATE_HOME", dir.file("state"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(qktest::waitChild(a, 120), 0) << err("a");
    EXPECT_EQ(qktest::waitChild(b, 120), 0) << err("b");
    uninstallGivesBackEverything();

    // While another run holds the product's lock, a run of another state folder changes nothing.
    const std::string key = std::filesystem::path(runFolder()).filename().string();
    ASSERT_FALSE(key.empty());
    os::registry::NameLock held;
    ASSERT_EQ(held.tryLock(key), os::ERROR_SUCCESS);
    const auto world = this->world();
    environment("XDG_STATE_HOME", dir.file("state3"));
    environment("QK_INSTALL_LOCK_WAIT_MS", "200");
    EXPECT_EQ(install(setup, "refused"), 5);
    EXPECT_NE(err("refused").find("another installation of Hostile Kit is running"),
              std::string::npos)
        << err("refused");
    EXPECT_EQ(this->world(), world);
}

TEST_F(KitsetupHostileTest, AnUpgradeWhoseOldUninstallerDiesChangesNothing) {
    const std::string v1 = pack(0);
    const std::string v2 = pack(1);
    makeUserTree();
    ASSERT_EQ(install(v1, "v1"), 0) << err("v1");
    // The previous version's uninstaller dies at once.
    const std::string program = inst + "/kitsetup";
    const std::string real = readFile(program);
    writeFile(program, "#!/bin/sh\nexit 255\n");
    const auto installed = world();
    EXPECT_EQ(install(v2, "v2"), 5);
    EXPECT_NE(err("v2").find("the previous version of Hostile Kit could not be uninstalled"),
              std::string::npos)
        << err("v2");
    EXPECT_EQ(world(), installed);
    // With its uninstaller back, the first version still uninstalls to what the user had.
    writeFile(program, real);
    uninstallGivesBackEverything();
}

// The previous version's uninstaller copy dies after it signalled its start: the relaunch that
// ran it tells the upgrade at once, which then refuses to go on without waiting for an end that
// would never come (its own wait is 120 s; this run may take 60).
TEST_F(KitsetupHostileTest, AnUpgradeLearnsAtOnceThatTheOldUninstallerDied) {
    const std::string v1 = pack(0);
    const std::string v2 = pack(1);
    makeUserTree();
    ASSERT_EQ(install(v1, "v1"), 0) << err("v1");
    const auto installed = world();
    environment("LD_PRELOAD", FAULT_SHIM_PATH);
    environment("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    environment("QK_DIE_AFTER_SIGNAL", "quonuninst.dll");
    EXPECT_EQ(run({v2, "-gui=0", "-quiet=1"}, "v2", 60), 5) << err("v2");
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("QK_DIE_AFTER_SIGNAL");
    EXPECT_NE(err("v2").find("the previous version of Hostile Kit could not be uninstalled"),
              std::string::npos)
        << err("v2");
    EXPECT_EQ(world(), installed);
    uninstallGivesBackEverything();
}

TEST_F(KitsetupHostileTest, AnUndoOnAFullDiskKeepsItsRecordsForTheNextRun) {
    const std::string setup = pack();
    makeUserTree();
    // The target's file system fills up after the large file and the small ones: the
    // uninstaller cannot be written, and the undo cannot write the user's 40 KiB file back.
    environment("LD_PRELOAD", FAULT_SHIM_PATH);
    environment("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    environment("QK_FULL_UNDER", inst);
    environment("QK_FULL_AFTER", std::to_string((6 << 20) + 8 * 1024));
    EXPECT_EQ(install(setup, "full"), 2);
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("QK_FULL_UNDER");
    EXPECT_NE(out("full").find("FAILED to restore " + inst + "\\notes.txt"), std::string::npos)
        << out("full");
    EXPECT_NE(err("full").find("records are kept in"), std::string::npos) << err("full");
    EXPECT_EQ(names(runFolder()), (std::vector<std::string>{"backup.bin", "install.log"}));
    EXPECT_FALSE(hasEntry());

    // With room again, the next run puts the user's files back before it installs.
    ASSERT_EQ(install(setup, "again"), 0) << err("again");
    EXPECT_NE(out("again").find("Restore " + inst + "\\notes.txt"), std::string::npos);
    uninstallGivesBackEverything();
}

TEST_F(KitsetupHostileTest, AFullStateFolderIsReportedOnStandardError) {
    const std::string setup = pack();
    makeUserTree();
    environment("LD_PRELOAD", FAULT_SHIM_PATH);
    environment("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    environment("QK_FULL_UNDER", dir.file("state"));
    EXPECT_EQ(install(setup, "full"), 5);
    EXPECT_NE(err("full").find("cannot keep its records of the changes it makes"),
              std::string::npos)
        << err("full");
    EXPECT_NE(err("full").find("No space left on device"), std::string::npos) << err("full");
    EXPECT_EQ(world(), before);
}

TEST_F(KitsetupHostileTest, AStoreThatCannotBeWrittenFailsTheInstallAndUndoesIt) {
    const std::string setup = pack(0, false);
    makeUserTree();
    environment("LD_PRELOAD", FAULT_SHIM_PATH);
    environment("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    environment("QK_FULL_UNDER", dir.file("world/registry"));
    EXPECT_EQ(install(setup, "denied"), 2);
    EXPECT_EQ(out("denied").find("Installation completed."), std::string::npos);
    EXPECT_NE(err("denied").find("cannot write the uninstall entry: the registry store"),
              std::string::npos)
        << err("denied");
    EXPECT_EQ(world(), before);
    EXPECT_TRUE(names(runFolder()).empty());
}

TEST_F(KitsetupHostileTest, WhatDeadRunsLeftIsRemovedByTheNextRun) {
    const std::string setup = pack();
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    // A process that has ended, and the files such a writer leaves when it is killed: staging
    // copies beside the files it changed, and its private copy of the program.
    const pid_t dead = qktest::spawnChild({"/bin/true"}, dir.path(), dir.file("true.out"));
    ASSERT_EQ(qktest::waitChild(dead, 30), 0);
    const std::string tag = std::to_string(dead);
    writeFile(inst + "/notes.txt.kit" + tag + "-1~", std::string(40 * 1024, 'u'));
    writeFile(inst + "/kit.ini.qkini-" + tag + "-3", "[Paths]\r\nRoot=C:\\old\r\n");
    writeFile(inst + "/install.log.kit" + tag + "-2~", "a log on its way");
    const std::string mine = inst + "/notes.txt.kit" + std::to_string(::getpid()) + "-1~";
    writeFile(mine, "a live writer's");
    const std::string abandoned = dir.file("tmp/kitsetup-Ab1234");
    fs::create_directories(abandoned);
    ::chmod(abandoned.c_str(), 0700);
    writeFile(abandoned + "/quonuninst.dll", "a copy of the program");

    ASSERT_EQ(uninstall(), 0) << out("uninstall") << err("uninstall");
    // A live writer's file is not touched; everything else is as the user had it.
    EXPECT_EQ(readFile(mine), "a live writer's");
    fs::remove(mine);
    EXPECT_EQ(afterUninstall(), before);
    EXPECT_TRUE(names(dir.file("tmp")).empty());
}

TEST_F(KitsetupHostileTest, TheUninstallCommandEndsWithItsCopysResult) {
    const std::string setup = pack();
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    // Without its description the uninstaller cannot run: the command says so and fails.
    const std::string description = readFile(inst + "/uninstall.xml");
    fs::remove(inst + "/uninstall.xml");
    EXPECT_EQ(uninstall("broken"), -1); // exit code 255
    EXPECT_NE(err("broken").find("cannot uninstall: cannot use the installation description " +
                                 inst + "\\uninstall.xml: it does not exist"),
              std::string::npos)
        << err("broken");
    EXPECT_TRUE(hasEntry());
    EXPECT_TRUE(names(dir.file("tmp")).empty()) << "the copy's folder is left";
    writeFile(inst + "/uninstall.xml", description);
    uninstallGivesBackEverything();
    EXPECT_TRUE(names(dir.file("tmp")).empty()) << "the copy's folder is left";
}

// What the install made for its entries goes with its uninstall: the keys on the entry's way to
// its own (unless another product's entry has come to live in them), a variable that it made by
// appending to it and an .ini file that it made for its key.
TEST_F(KitsetupHostileTest, WhatTheInstallMadeForItsEntriesGoesWithIt) {
    const std::string setup = pack();
    makeUserTree(false);
    os::RegistryKey environment;
    ASSERT_EQ(environment.open(os::RegistryHive::LocalMachine, kEnvironmentKey, os::KEY_WRITE),
              os::ERROR_SUCCESS);
    ASSERT_EQ(environment.deleteValue("KITPATH"), os::ERROR_SUCCESS);
    ASSERT_TRUE(fs::remove(inst + "/kit.ini"));
    before = world();
    ASSERT_EQ(install(setup), 0) << err("install");
    ASSERT_TRUE(hasEntry());
    uninstallGivesBackEverything();

    ASSERT_EQ(install(setup, "again"), 0) << err("again");
    os::RegistryKey other;
    ASSERT_EQ(other.create(os::RegistryHive::LocalMachine,
                           (std::string(kUninstallKey) + "\\Other Kit").c_str(), os::KEY_WRITE),
              os::ERROR_SUCCESS);
    ASSERT_EQ(uninstall("second"), 0) << out("second") << err("second");
    EXPECT_FALSE(hasEntry());
    EXPECT_EQ(other.open(os::RegistryHive::LocalMachine,
                         (std::string(kUninstallKey) + "\\Other Kit").c_str(), os::KEY_READ),
              os::ERROR_SUCCESS);
}

} // namespace
