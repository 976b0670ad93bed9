// The packed installer program against another local user (uid 65534): folders that user owns
// or can write, links and pipes that user plants, and a racer that renames what it can while the
// uninstall entry runs. Each attack must leave the user's files as they were and say why.
#include "KitsetupWorld.h"

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using qktest::readFile;
using qktest::writeFile;

constexpr uid_t kOther = 65534;

// A process of the other user that repeats `attack` until it is stopped, or for a bounded time.
class Racer {
public:
    template <typename Attack> explicit Racer(Attack attack) {
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOther) != 0 || ::setuid(kOther) != 0)
            ::_exit(77);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end)
            attack();
        ::_exit(0);
    }
    ~Racer() { stop(); }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

class KitsetupSharedPlacesTest : public qktest::KitsetupWorld {
protected:
    void SetUp() override {
        KitsetupWorld::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "only root can act as another user here";
        // The other user may reach the test's folders; what they may change is up to each test.
        ::chmod(dir.path().c_str(), 0755);
    }
    static void giveAway(const std::string& path, mode_t mode) {
        ASSERT_EQ(::chown(path.c_str(), kOther, kOther), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
    // Makes a symbolic link that belongs to the other user.
    static void plantLink(const std::string& text, const std::string& at) {
        ASSERT_EQ(::symlink(text.c_str(), at.c_str()), 0) << at;
        ASSERT_EQ(::lchown(at.c_str(), kOther, kOther), 0) << at;
    }
};

// A state level the other user owns or can write would let them put their own run folder (and
// action log) where the run keeps its records: the install refuses before it changes anything.
TEST_F(KitsetupSharedPlacesTest, AStateLevelAnotherUserCanWriteIsRefused) {
    const std::string setup = pack();
    struct Case {
        const char* what;
        const char* level;
        bool theirs;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"theirs, for all to write", "state/kitsetup", true, 0777, "belongs to another user"},
        {"mine, for all to write", "state/kitsetup", false, 0777, "can be written by other users"},
        {"the state folder, theirs", "state", true, 0755, "belongs to another user"},
        {"the state folder, for all to write", "state", false, 0777,
         "can be written by other users"},
    };
    makeUserTree();
    for (const Case& c : cases) {
        fs::remove_all(dir.file("state"));
        fs::create_directories(dir.file("state/kitsetup"));
        if (c.theirs)
            giveAway(dir.file(c.level), c.mode);
        else
            ::chmod(dir.file(c.level).c_str(), c.mode);
        EXPECT_EQ(install(setup, "shared"), 5) << c.what << "\n" << err("shared");
        EXPECT_NE(err("shared").find(dir.file(c.level) + " " + c.reason), std::string::npos)
            << c.what << "\n"
            << err("shared");
        EXPECT_EQ(world(), before) << c.what;
        EXPECT_FALSE(hasEntry()) << c.what;
    }
    // A sticky state folder that anyone can write keeps the user's names: that is allowed.
    fs::remove_all(dir.file("state"));
    fs::create_directories(dir.file("state"));
    ::chmod(dir.file("state").c_str(), 01777);
    ASSERT_EQ(install(setup), 0) << err("install");
    ASSERT_EQ(uninstall(), 0) << err("uninstall");
}

// A pipe at the debug log's name never holds the program: with or without a reader on it, it is
// refused at once, and a shared state level is refused as well.
TEST_F(KitsetupSharedPlacesTest, ADebugLogNameHoldingAPipeIsRefusedAtOnce) {
    fs::create_directories(dir.file("state/kitsetup"));
    const std::string log = dir.file("state/kitsetup/kitsetup.log.txt");
    ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
    for (const bool reader : {false, true}) {
        const int fd = reader ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        EXPECT_EQ(run({KITSETUP_PATH, "-debug=1", "-gui=0"}, "fifo", 30), 3) << reader;
        EXPECT_NE(err("fifo").find("kitsetup: the debug log " + log + " cannot be written\n"),
                  std::string::npos)
            << err("fifo");
        if (fd >= 0)
            ::close(fd);
    }
    giveAway(dir.file("state/kitsetup"), 0777);
    EXPECT_EQ(run({KITSETUP_PATH, "-debug=1", "-gui=0"}, "shared", 30), 3);
    EXPECT_NE(err("shared").find("kitsetup: the debug log cannot be written: " +
                                 dir.file("state/kitsetup") + " belongs to another user\n"),
              std::string::npos)
        << err("shared");
}

// A temporary folder that others can write and that is not sticky would let them rename the
// relaunch's private folder away and put theirs there: the uninstall entry refuses and keeps the
// entry. In a sticky one, a racer that tries the same all the while changes nothing.
TEST_F(KitsetupSharedPlacesTest, ASharedTemporaryFolderCannotTakeTheRelaunchsCopies) {
    const std::string setup = pack();
    makeUserTree();
    ASSERT_EQ(install(setup), 0) << err("install");
    const auto installed = world();
    const std::string victim = dir.file("victim");
    writeFile(victim, "precious");
    ::chmod(victim.c_str(), 0600);

    ::chmod(dir.file("tmp").c_str(), 0777);
    EXPECT_EQ(uninstall("open"), -1) << err("open");
    EXPECT_NE(err("open").find("other users can write the temporary folder " + dir.file("tmp") +
                               "/ and it is not sticky"),
              std::string::npos)
        << err("open");
    EXPECT_TRUE(hasEntry());
    EXPECT_EQ(world(), installed);

    ::chmod(dir.file("tmp").c_str(), 01777);
    const std::string tmp = dir.file("tmp");
    int round = 0;
    Racer racer([&] {
        // Every private folder of the run it sees, renamed away, and one of its own in its place
        // whose copy names lead to the victim.
        if (DIR* listing = ::opendir(tmp.c_str())) {
            while (const struct dirent* entry = ::readdir(listing)) {
                const std::string name = entry->d_name;
                if (name.rfind("kitsetup-", 0) != 0)
                    continue;
                const std::string aside = tmp + "/away-" + std::to_string(++round);
                if (::rename((tmp + "/" + name).c_str(), aside.c_str()) == 0) {
                    ::mkdir((tmp + "/" + name).c_str(), 0777);
                    for (const char* copy : {"/quonuninst.log", "/quonuninst.dll"})
                        ::symlink(victim.c_str(), (tmp + "/" + name + copy).c_str());
                }
            }
            ::closedir(listing);
        }
    });
    ASSERT_TRUE(racer.started());
    EXPECT_EQ(uninstall("sticky"), 0) << err("sticky");
    racer.stop();
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_FALSE(hasEntry());
    EXPECT_EQ(afterUninstall(), before);
}

// A link the other user planted at the install folder, in a folder they can write, is not
// followed: the install refuses it and writes nothing into the link's target.
TEST_F(KitsetupSharedPlacesTest, ALinkPlantedAtTheInstallFolderIsNotFollowed) {
    const std::string setup = pack(0, false);
    const std::string target = dir.file("elsewhere");
    fs::create_directories(target + "/doc");
    writeFile(target + "/readme.txt", "precious");
    fs::remove_all(inst);
    ::chmod(dir.file("world").c_str(), 0777);
    plantLink(target, inst);
    before = world();
    EXPECT_NE(install(setup), 0) << err("install");
    EXPECT_NE(out("install").find("FAILED to Create " + inst + "\\kitsetup"), std::string::npos)
        << out("install");
    // Nothing at all was written there, not even for a while.
    EXPECT_EQ(out("install").find("\nCreate "), std::string::npos) << out("install");
    EXPECT_EQ(readFile(target + "/readme.txt"), "precious");
    EXPECT_EQ(KitsetupWorld::names(target), (std::vector<std::string>{"doc", "readme.txt"}));
    // The registry store's empty lock file stays once any run has taken the product's lock.
    Snapshot now = world();
    if (before.count("registry") == 0) {
        now.erase("registry");
        now.erase("registry/names.lock");
    }
    EXPECT_EQ(now, before);
    EXPECT_FALSE(hasEntry());
}

} // namespace
