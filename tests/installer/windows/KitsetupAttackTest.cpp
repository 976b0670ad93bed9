// The packed installer program and its uninstall entry attacked by another local user (the
// user "nobody", uid 65534), who can write to places the installing user (root) reads from:
// what the attacker plants or swaps in is refused with a reason, and no file of root's is
// changed, no program of the attacker's runs. Without root there is no second user to attack
// with: the tests that need one are skipped. Races are tried in a bounded loop of runs.
#include "KitsetupWorld.h"
#include "platform/os/NamedEvent.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qktest::readFile;
using qktest::writeFile;

constexpr uid_t kAttacker = 65534;

class KitsetupAttackTest : public qktest::KitsetupWorld {
protected:
    void SetUp() override {
        KitsetupWorld::SetUp();
        // The attacker reaches the test's folder; what is below it keeps its own modes.
        ::chmod(dir.path().c_str(), 0755);
    }

    // True when this process can act as another user; otherwise the caller skips.
    static bool haveSecondUser() { return ::geteuid() == 0; }

    // Gives the path to the attacker, as if the attacker had made it.
    static void giveToAttacker(const std::string& path) {
        ASSERT_EQ(::lchown(path.c_str(), kAttacker, kAttacker), 0) << path;
    }

    // Runs `act` as the attacker in a child process: its answer, 120 when the child could not
    // become the attacker, 121 when it did not end within `seconds` (it is killed then).
    static int asAttacker(const std::function<int()>& act, int seconds = 60) {
        const pid_t child = ::fork();
        if (child < 0)
            return 120;
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kAttacker) != 0 ||
                ::setuid(kAttacker) != 0)
                ::_exit(120);
            ::_exit(act());
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return 121;
            }
            ::usleep(1000);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 122;
    }

    // Starts `act` as the attacker in a child that runs beside the test until stopAttacker (or
    // for at most two minutes); its id.
    static pid_t startAttacker(const std::function<void()>& act) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kAttacker) != 0 ||
                ::setuid(kAttacker) != 0)
                ::_exit(120);
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            while (std::chrono::steady_clock::now() < end)
                act();
            ::_exit(0);
        }
        return child;
    }
    // As the attacker, puts a program of its own (a script with this text) in place of the one
    // at `path`, in one rename: true when it could.
    static bool swapInAsAttacker(const std::string& path, const std::string& script) {
        return asAttacker([&] {
                   const std::string mine = path + ".mine";
                   const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
                   const bool written = fd >= 0 && ::write(fd, script.data(), script.size()) ==
                                                       static_cast<ssize_t>(script.size());
                   return fd >= 0 && ::close(fd) == 0 && written &&
                                  ::rename(mine.c_str(), path.c_str()) == 0
                              ? 0
                              : 1;
               }) == 0;
    }
    static void stopAttacker(pid_t child) {
        if (child <= 0)
            return;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
};

// With DESKTOP unset, "[DESKTOP]" would be the root folder: a shortcut or .ini file whose path
// names a variable that is not set is not made there, and the install says why.
TEST_F(KitsetupAttackTest, AVariableThatIsNotSetPutsNothingInTheRootFolder) {
    const std::string shortcut = dir.prefix() + " Readme.desktop";
    const std::string ini = dir.prefix() + ".ini";
    extraBody = R"(<Shortcuts><Add Type="File" Dest="[DESKTOP]" Target="[DIR]\notes.txt">)" +
                shortcut + R"(</Add></Shortcuts>
      <IniFiles><Add FileName="[INIDIR]\)" +
                ini + R"(" Section="S" Key="K">[DIR]</Add></IniFiles>)";
    const std::string setup = pack();
    makeUserTree();
    EXPECT_EQ(install(setup), 2);
    const bool madeShortcut = fs::exists("/" + shortcut);
    const bool madeIni = fs::exists("/" + ini);
    fs::remove("/" + shortcut);
    fs::remove("/" + ini);
    EXPECT_FALSE(madeShortcut);
    EXPECT_FALSE(madeIni);
    EXPECT_NE(
        out("install").find("FAILED to change [DESKTOP]: it names a variable that is not set"),
        std::string::npos)
        << out("install");
    EXPECT_NE(out("install").find("FAILED to change [INIDIR]\\" + ini +
                                  ": it names a variable that is not set"),
              std::string::npos)
        << out("install");
    // The failed install was undone: the user has what they had.
    EXPECT_EQ(afterUninstall(), before);
}

// A '"' in a variable's value ends no program path: with HOSTBIN = <att>/evil" "x, the
// post-install and pre-uninstall RunProgram "[HOSTBIN]/register" start that path's register
// with the description's arguments, never <att>/evil.
TEST_F(KitsetupAttackTest, AQuoteInAVariableStartsNoOtherProgram) {
    const std::string att = dir.file("att");
    const std::string bin = att + "/evil\" \"x";
    fs::create_directories(bin);
    const std::string ran = dir.file("ran.txt");
    writeFile(att + "/evil", "#!/bin/sh\necho evil \"$@\" >>" + ran + "\n");
    writeFile(bin + "/register", "#!/bin/sh\necho register \"$@\" >>" + ran + "\n");
    // Both programs are root's own, so that only the path decides which one starts.
    for (const std::string& program : {att + "/evil", bin + "/register"})
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    extraValues = "<Value Name=\"HOSTBIN\" DataType=\"value\">" + bin + "</Value>";
    extraBody = R"(<PostInstall><RunProgram Arguments="--add [DIR]">[HOSTBIN]/register</RunProgram>
      </PostInstall><PreUninstall><RunProgram Arguments="--remove [DIR]">[HOSTBIN]/register</RunProgram>
      </PreUninstall>)";
    const std::string setup = pack(0, false);
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    // The post-install program is not waited for: its line comes within a bound.
    for (int i = 0; i < 1000 && readFile(ran).empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(readFile(ran), "register --add " + inst + "\n");
    // The pre-uninstall program is waited for.
    ASSERT_EQ(uninstall(), 0) << out("uninstall") << err("uninstall");
    EXPECT_EQ(readFile(ran), "register --add " + inst + "\nregister --remove " + inst + "\n");
}

// The uninstall entry's command copies the action log into its private folder and uninstalls
// from the copy. A log another user owns, one others can write, or a link in its place, could
// name any file of root's to delete: each is refused before anything is copied, as the
// uninstall itself refuses such a log, and root's file stays.
TEST_F(KitsetupAttackTest, TheEntryRefusesAnActionLogAnotherUserCouldHaveWritten) {
    const std::string setup = pack();
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    const std::string victim = dir.file("victim.txt");
    writeFile(victim, "root's own");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const std::string log = inst + "/install.log";
    const std::string planted =
        readFile(log) + "FILE\tCREATE\t" + victim + "\r\n" + "SHORTCUT\tCREATE\t" + victim + "\r\n";
    writeFile(log, planted);
    const std::string real = dir.file("real.log");
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* reason;
        bool needsSecondUser;
    };
    const Case cases[] = {
        {"another user's", [&] { giveToAttacker(log); }, "another user owns it", true},
        {"open to all", [&] { ::chmod(log.c_str(), 0666); }, "others can write it", false},
        {"a link to it",
         [&] {
             fs::rename(log, real);
             fs::create_symlink(real, log);
             if (haveSecondUser())
                 giveToAttacker(log);
         },
         "it is a symbolic link", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsSecondUser && !haveSecondUser()) {
            std::fprintf(stderr, "not root: no log of another user's can be made\n");
            continue;
        }
        c.plant();
        EXPECT_EQ(uninstall(), -1) << out("uninstall");
        EXPECT_EQ(readFile(victim), "root's own");
        EXPECT_TRUE(hasEntry());
        const std::string text = err("uninstall");
        EXPECT_NE(text.find("kitsetup: cannot uninstall: the action log "), std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string(" cannot be used: ") + c.reason + "; nothing was changed."),
                  std::string::npos)
            << text;
        EXPECT_EQ(readFile(inst + "/notes.txt"), "the package's notes, version 0");
        // The log as the installer left it, for the next case.
        if (fs::is_symlink(log)) {
            fs::remove(log);
            fs::rename(real, log);
        }
        ASSERT_EQ(::chown(log.c_str(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(log.c_str(), 0600), 0);
    }
    EXPECT_TRUE(names(dir.file("tmp")).empty()) << "a copy was made";
}

// The install folder comes from a registry value. A store that another user owns, or that
// others can write (the file or its folder), steers nothing: the install does not start on it
// and says why, and nothing goes into the folder the attacker's value names.
TEST_F(KitsetupAttackTest, ARegistryStoreOthersCanWriteSteersNothing) {
    const std::string att = dir.file("att");
    fs::create_directories(att);
    extraValues = R"(<Value Name="DIR" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
      RegKey="Software\Hostile">Dir</Value>)";
    const std::string setup = pack(0, false);
    makeUserTree();
    os::RegistryKey key;
    ASSERT_EQ(key.create(os::RegistryHive::LocalMachine, "Software\\Hostile", os::KEY_WRITE),
              os::ERROR_SUCCESS);
    ASSERT_EQ(key.setString("Dir", att.c_str()), os::ERROR_SUCCESS);
    const std::string folder = dir.file("world/registry");
    const std::string store = folder + "/registry.dat";
    struct Case {
        const char* what;
        std::string path;
        bool toAttacker; // else made writable by all
        std::string reason;
    };
    const Case cases[] = {
        {"another user's store", store, true, store + " belongs to another user"},
        {"a store open to all", store, false, store + " can be written by other users"},
        {"a folder open to all", folder, false, folder + " can be written by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.toAttacker && !haveSecondUser()) {
            std::fprintf(stderr, "not root: no store of another user's can be made\n");
            continue;
        }
        struct stat st {};
        ASSERT_EQ(::stat(c.path.c_str(), &st), 0);
        if (c.toAttacker)
            giveToAttacker(c.path);
        else
            ASSERT_EQ(::chmod(c.path.c_str(), 0777), 0);
        const Snapshot planted = world();
        EXPECT_EQ(install(setup), 5) << out("install");
        EXPECT_NE(err("install").find("kitsetup: cannot install: the registry store cannot be "
                                      "trusted (" +
                                      c.reason + "); nothing was changed."),
                  std::string::npos)
            << err("install");
        EXPECT_TRUE(names(att).empty());
        EXPECT_EQ(world(), planted);
        ASSERT_EQ(::chown(c.path.c_str(), st.st_uid, st.st_gid), 0);
        ASSERT_EQ(::chmod(c.path.c_str(), st.st_mode & 07777), 0);
    }
    // Trusted again, the store's value is the install folder.
    ASSERT_EQ(install(setup, "trusted"), 0) << err("trusted");
    EXPECT_TRUE(fs::exists(att + "/notes.txt"));
}

// The installer waits for the previous version's uninstaller through two named events. The
// attacker makes the end event under its name, open to all, and signals it without pause while
// root reinstalls: the wait is root's own all the same, and the previous version is removed.
TEST_F(KitsetupAttackTest, AnEventAnotherUserMadeEndsNoWait) {
    if (!haveSecondUser())
        GTEST_SKIP() << "not root: there is no second user to plant the event";
    const std::string first = pack(0);
    const std::string second = pack(1);
    makeUserTree();
    ASSERT_EQ(install(first, "first"), 0) << err("first");
    const std::string end = os::NamedEvent::systemName("QuonUninstallerEnd");
    const std::string start = os::NamedEvent::systemName("QuonUninstallerStart");
    const pid_t racer = startAttacker([&] {
        ::umask(0);
        for (const std::string& name : {end, start}) {
            sem_t* event = ::sem_open(name.c_str(), O_CREAT, 0666, 0);
            if (event != SEM_FAILED) {
                ::sem_post(event);
                ::sem_close(event);
            }
        }
        ::sched_yield();
    });
    const int code = install(second, "again");
    stopAttacker(racer);
    ::sem_unlink(end.c_str());
    ::sem_unlink(start.c_str());
    EXPECT_EQ(code, 0) << out("again") << err("again");
    EXPECT_EQ(readFile(inst + "/notes.txt"), "the package's notes, version 1");
    ASSERT_EQ(uninstall(), 0) << out("uninstall") << err("uninstall");
    EXPECT_EQ(afterUninstall(), before);
}

// The action log names the uninstall description. The attacker flips a link on its way
// between a folder without the file and one with a description of the attacker's, whose
// pre-uninstall program would run as root: the description is judged on the file then read,
// so every try is refused (the file is missing, or another user's), and nothing runs.
TEST_F(KitsetupAttackTest, ADescriptionFlippedInByALinkIsNeverRead) {
    if (!haveSecondUser())
        GTEST_SKIP() << "not root: there is no second user to flip the link";
    const std::string setup = pack();
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    const std::string att = dir.file("att");
    for (const char* d : {"empty", "full"})
        fs::create_directories(att + "/" + d);
    const std::string marker = dir.file("ran-as-root");
    writeFile(att + "/evil.sh", "#!/bin/sh\ntouch " + marker + "\n");
    ::chmod((att + "/evil.sh").c_str(), 0755);
    std::string description = readFile(inst + "/uninstall.xml");
    description.insert(description.rfind("</DravoGroupInstallation>"),
                       "<PreUninstall><RunProgram>" + att + "/evil.sh</RunProgram></PreUninstall>");
    writeFile(att + "/full/uninstall.xml", description);
    ASSERT_EQ(::symlink("empty", (att + "/flip").c_str()), 0);
    for (const auto& entry : fs::recursive_directory_iterator(att))
        giveToAttacker(entry.path().string());
    giveToAttacker(att);
    // The log now names the description through the attacker's link.
    const std::string log = inst + "/install.log";
    std::string text = readFile(log);
    text.replace(0, text.find("\r\n"), att + "/flip/uninstall.xml");
    writeFile(log, text);

    const std::string flip = att + "/flip";
    const std::string next = att + "/flip.next";
    const pid_t racer = startAttacker([&, full = false]() mutable {
        full = !full;
        ::unlink(next.c_str());
        if (::symlink(full ? "full" : "empty", next.c_str()) == 0)
            ::rename(next.c_str(), flip.c_str());
    });
    int refused = 0;
    for (int attempt = 0; attempt < 20 && !fs::exists(marker); ++attempt) {
        const int code = uninstall("try");
        EXPECT_EQ(code, -1) << out("try") << err("try");
        refused += err("try").find("cannot use the installation description " + flip +
                                   "/uninstall.xml: ") != std::string::npos;
    }
    stopAttacker(racer);
    EXPECT_FALSE(fs::exists(marker)) << "the attacker's program ran";
    EXPECT_EQ(refused, 20);
    EXPECT_TRUE(hasEntry());
}

// The description's pre-uninstall program runs as root. When another user could have put it
// there (its folder open to all, and the program swapped for the attacker's), it is not run:
// the uninstall lists it as a failure and goes on.
TEST_F(KitsetupAttackTest, APreUninstallProgramAnotherUserCouldHavePutIsNotRun) {
    if (!haveSecondUser())
        GTEST_SKIP() << "not root: there is no second user to swap the program";
    extraBody = R"(<PreUninstall><RunProgram>[DIR]/bin/tool.sh</RunProgram></PreUninstall>)";
    const std::string setup = pack(0, false);
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    const std::string bin = inst + "/bin";
    const std::string marker = dir.file("ran-as-root");
    const std::string evil = "#!/bin/sh\ntouch " + marker + "\n";
    ASSERT_EQ(::chmod(bin.c_str(), 0777), 0);
    EXPECT_TRUE(swapInAsAttacker(bin + "/tool.sh", evil));
    uninstall();
    EXPECT_FALSE(fs::exists(marker)) << "the attacker's program ran";
    EXPECT_NE(out("uninstall").find("FAILED to run " + bin + "/tool.sh"), std::string::npos)
        << out("uninstall");
}

// The previous version's uninstaller is run from the entry's command as root. When another
// user could have put the program there (its folder open to all, and the program swapped for
// the attacker's; or the program itself the attacker's), root's quiet reinstall does not run
// it and says why.
TEST_F(KitsetupAttackTest, APreviousUninstallerAnotherUserCouldHavePutIsNotRun) {
    if (!haveSecondUser())
        GTEST_SKIP() << "not root: there is no second user to swap the uninstaller";
    const std::string first = pack(0);
    const std::string second = pack(1);
    const std::string marker = dir.file("ran-as-root");
    const std::string evil = "#!/bin/sh\ntouch " + marker + "\n";
    struct Case {
        const char* what;
        bool swapped; // the folder open to all and the program the attacker's new one
        std::string reason;
    };
    const Case cases[] = {
        {"swapped in an open folder", true,
         "the folder " + inst + " can be written by other users"},
        {"given to the attacker", false,
         "the program " + inst + "/kitsetup belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(inst);
        fs::create_directories(inst);
        makeUserTree();
        ASSERT_EQ(install(first, "first"), 0) << err("first");
        const std::string program = inst + "/kitsetup";
        if (c.swapped) {
            ASSERT_EQ(::chmod(inst.c_str(), 0777), 0);
            EXPECT_TRUE(swapInAsAttacker(program, evil));
        } else {
            giveToAttacker(program);
        }
        EXPECT_EQ(install(second, "again"), 5) << out("again"); // refused, nothing changed
        EXPECT_FALSE(fs::exists(marker)) << "the attacker's program ran";
        EXPECT_NE(err("again").find("not running the previous version's uninstaller: " + c.reason),
                  std::string::npos)
            << err("again");
        EXPECT_NE(err("again").find("could not be uninstalled"), std::string::npos);
        // Nothing of the second version went in.
        EXPECT_EQ(readFile(inst + "/notes.txt"), "the package's notes, version 0");
        ::chmod(inst.c_str(), 0755);
        // The entry's uninstall is refused the same way from now: the test's world is reset.
        os::RegistryKey uninstall;
        uninstall.open(os::RegistryHive::LocalMachine, kUninstallKey, os::KEY_WRITE);
        uninstall.deleteSubKey(kProduct);
    }
}

// A backup file record with an empty old content's check sum (0: what a missing file sums
// to) and this content, as the installer writes one.
std::string backupRecord(const std::string& path, const std::string& content) {
    std::string bytes;
    auto little = [&](uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>(value >> (8 * i) & 0xff);
    };
    little(path.size() + 1, 2);
    bytes += path;
    bytes += '\0';
    little(content.size(), 8);
    little(0, 4);
    return bytes + content;
}

// Records added to the backup file (one for a path outside the installation, one for a
// relative name) are not restored: only what the action log changed is put back, and the
// uninstall reports the records it refused.
TEST_F(KitsetupAttackTest, TheBackupRestoresOnlyWhatTheLogNames) {
    const std::string setup = pack();
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    const std::string backup = inst + "/backup.bin";
    std::string bytes = readFile(backup);
    ASSERT_EQ(bytes.substr(bytes.size() - 3), std::string("\x01\0\0", 3));
    const std::string outside = dir.file("planted.txt");
    bytes.insert(bytes.size() - 3, backupRecord(outside, "export PATH=/tmp/evil:$PATH\n") +
                                       backupRecord("planted-relative.txt", "relative\n"));
    writeFile(backup, bytes);
    EXPECT_EQ(uninstall(), -1) << out("uninstall");
    EXPECT_FALSE(fs::exists(outside));
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename(), "planted-relative.txt") << entry.path();
    EXPECT_NE(out("uninstall")
                  .find("FAILED to restore " + outside + ": the action log names no change to it"),
              std::string::npos)
        << out("uninstall");
    EXPECT_NE(
        out("uninstall").find("FAILED to restore planted-relative.txt: not a safe absolute path"),
        std::string::npos);
    // What the log names came back all the same.
    EXPECT_EQ(readFile(inst + "/notes.txt"), std::string(40 * 1024, 'u'));
    EXPECT_EQ(readFile(inst + "/secret.cfg"), "key=the user's\n");
}

} // namespace
