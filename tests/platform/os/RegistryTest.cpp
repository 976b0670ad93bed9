/*
 * Tests the registry emulation that keeps the keys and values of every hive in one text file,
 * registry.dat, under the folder named by QK_REGISTRY_ROOT. The file starts with a QKREGISTRY 1
 * line. K lines follow, each naming a hive and a key path, and V lines give the type, name and
 * escaped data of the values of the key above them. RegistryKey handles carry access rights and
 * re-read the file on each call, so writes made by other handles show at once. The tests cover
 * names compared without regard to case, typed values, deletion rules, refused stores, name locks
 * and concurrent writers.
 */
#include "platform/os/Registry.h"
#include "platform/os/RegistryStore.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace os;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own store folder inside a fresh TempDir, so no test sees another's
        // keys.
        root = dir.file("registry");
        ::setenv("QK_REGISTRY_ROOT", root.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("QK_REGISTRY_ROOT"); }

    std::string storeText() const { return qktest::readFile(root + "/registry.dat"); }
    void writeStore(const std::string& text) const {
        std::filesystem::create_directories(root);
        qktest::writeFile(root + "/registry.dat", text);
    }
    // The text of a string value, or "<error N>".
    static std::string text(const RegistryKey& key, const char* name) {
        char buffer[256] = {};
        uint32_t size = sizeof buffer;
        uint32_t type = 0;
        // The buffer holds 256 bytes; a longer value returns an error code such as
        // ERROR_MORE_DATA, which text reports as "<error N>".
        uint32_t rc = key.queryValue(name, &type, buffer, &size);
        if (rc != ERROR_SUCCESS)
            return "<error " + std::to_string(rc) + ">";
        // Drops the single trailing NUL that string values carry. For example, C:\Quon is stored
        // as 8 bytes with its NUL and comes back as 7 characters.
        return std::string(buffer, size > 0 && buffer[size - 1] == '\0' ? size - 1 : size);
    }

    qktest::TempDir dir;
    std::string root;
};

TEST_F(RegistryTest, MissingKeyFailsToOpenAndCreateMakesParents) {
    RegistryKey key;
    // open never creates anything: the key is still missing, and the handle stays closed.
    EXPECT_EQ(key.open(RegistryHive::LocalMachine, "Software\\Quon\\Kit", KEY_READ),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.isOpen());
    // create makes the missing parents too, so Software and Software\Quon can be opened on their
    // own afterwards.
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "Software\\Quon\\Kit", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    EXPECT_TRUE(key.isOpen());
    RegistryKey parent;
    EXPECT_EQ(parent.open(RegistryHive::LocalMachine, "Software\\Quon", KEY_READ), ERROR_SUCCESS);
    RegistryKey child;
    EXPECT_EQ(child.open(parent, "Kit", KEY_READ), ERROR_SUCCESS);
    // The hive root is always there; the same path in another hive is another key.
    EXPECT_EQ(child.open(RegistryHive::Users, "", KEY_READ), ERROR_SUCCESS);
    // The same path under CurrentUser is a separate key that was never made.
    EXPECT_EQ(child.open(RegistryHive::CurrentUser, "Software\\Quon", KEY_READ),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "Software\\Quon", KEY_ALL_ACCESS), 0u);
    ASSERT_EQ(key.setString("InstallDir", "C:\\Quon"), 0u);
    RegistryKey again;
    // A path spelled with different case opens the existing key rather than making a second one.
    ASSERT_EQ(again.create(RegistryHive::LocalMachine, "SOFTWARE\\quon", KEY_ALL_ACCESS), 0u);
    EXPECT_EQ(text(again, "INSTALLDIR"), "C:\\Quon");
    ASSERT_EQ(again.setString("installdir", "D:\\Quon"), 0u);
    EXPECT_EQ(text(key, "InstallDir"), "D:\\Quon");
    // The file keeps the first spellings, Software\Quon and InstallDir, while the data is
    // replaced; %00 is the escaped terminating NUL.
    EXPECT_EQ(storeText(), "QKREGISTRY 1\n"
                           "K\tHKEY_LOCAL_MACHINE\tSoftware\\Quon\n"
                           "V\t1\tInstallDir\tD:\\Quon%00\n");
}

TEST_F(RegistryTest, TypedValuesAndTheDefaultValue) {
    RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::CurrentUser, "Env", KEY_ALL_ACCESS), 0u);
    // Four distinct bytes make any reordering between write and read visible.
    const uint32_t number = 0x01020304;
    ASSERT_EQ(key.setValue("Count", REG_DWORD, &number, 4), 0u);
    ASSERT_EQ(key.setString("Path", "%SystemRoot%\\bin", REG_EXPAND_SZ), 0u);
    // A null name writes the default value, which reads back under both "" and nullptr.
    ASSERT_EQ(key.setString(nullptr, "default text"), 0u);

    uint32_t type = 0;
    uint32_t value = 0;
    uint32_t size = sizeof value;
    ASSERT_EQ(key.queryValue("count", &type, &value, &size), 0u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(value, number);

    char buffer[64];
    size = sizeof buffer;
    ASSERT_EQ(key.queryValue("PATH", &type, buffer, &size), 0u);
    EXPECT_EQ(type, REG_EXPAND_SZ);
    EXPECT_STREQ(buffer, "%SystemRoot%\\bin"); // not expanded
    EXPECT_EQ(text(key, ""), "default text");
    EXPECT_EQ(text(key, nullptr), "default text");
    EXPECT_EQ(text(key, "Missing"), "<error 2>");

    // The size alone, then a buffer one byte short.
    size = 0;
    ASSERT_EQ(key.queryValue("Path", nullptr, nullptr, &size), 0u);
    // A null buffer asks only for the size: 17 is the 16 characters of %SystemRoot%\bin plus its
    // NUL.
    EXPECT_EQ(size, 17u);
    size = 16;
    std::memset(buffer, 'x', sizeof buffer);
    // A buffer one byte short gets ERROR_MORE_DATA and the needed size back, and nothing is
    // written into it ('x' remains).
    EXPECT_EQ(key.queryValue("Path", nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(buffer[0], 'x');
}

TEST_F(RegistryTest, ValuesOfEveryByteSurviveTheFile) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "Bytes", KEY_ALL_ACCESS), 0u);
    // Tab separates fields and newline ends lines in the file, so a name holding them and % and
    // data holding all 256 byte values test the escaping in both directions.
    ASSERT_EQ(key.setValue("tab\tand\nline%", REG_BINARY, bytes.data(), 256), 0u);
    RegistryKey reader;
    ASSERT_EQ(reader.open(RegistryHive::LocalMachine, "Bytes", KEY_READ), 0u);
    std::string back(256, '\0');
    uint32_t size = 256;
    uint32_t type = 0;
    ASSERT_EQ(reader.queryValue("TAB\tAND\nLINE%", &type, back.data(), &size), 0u);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(back, bytes);
}

TEST_F(RegistryTest, DeleteRefusesKeysWithSubkeys) {
    RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "A\\B\\C", KEY_ALL_ACCESS), 0u);
    RegistryKey a;
    ASSERT_EQ(a.open(RegistryHive::LocalMachine, "A", KEY_WRITE), 0u);
    // B still holds the subkey C, so deleting B is refused.
    EXPECT_EQ(a.deleteSubKey("B"), ERROR_ACCESS_DENIED);
    // The relative path is matched without regard to case, and only the leaf C is removed.
    EXPECT_EQ(a.deleteSubKey("b\\c"), ERROR_SUCCESS);
    EXPECT_EQ(a.deleteSubKey("B\\C"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(a.deleteSubKey(""), ERROR_INVALID_PARAMETER);
    // The handle of a deleted key finds nothing any more.
    EXPECT_EQ(key.setString("x", "y"), ERROR_KEY_DELETED);
    EXPECT_EQ(a.deleteSubKey("B"), ERROR_SUCCESS);
    RegistryKey check;
    EXPECT_EQ(check.open(RegistryHive::LocalMachine, "A\\B", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(check.open(RegistryHive::LocalMachine, "A", KEY_READ), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteEmptyRemovesOnlyKeysWithNothingInThem) {
    RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "A\\B\\C", KEY_ALL_ACCESS), 0u);
    ASSERT_EQ(key.setString("v", "1"), 0u);
    RegistryKey a;
    ASSERT_EQ(a.open(RegistryHive::LocalMachine, "A", KEY_WRITE), 0u);
    // deleteEmptySubKey refuses a key that holds either subkeys or values.
    EXPECT_EQ(a.deleteEmptySubKey("B"), ERROR_ACCESS_DENIED);    // a subkey
    EXPECT_EQ(a.deleteEmptySubKey("B\\C"), ERROR_ACCESS_DENIED); // a value
    EXPECT_EQ(key.deleteValue("v"), 0u);
    EXPECT_EQ(a.deleteEmptySubKey("B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(a.deleteEmptySubKey("B"), ERROR_SUCCESS);
    EXPECT_EQ(a.deleteEmptySubKey("B"), ERROR_FILE_NOT_FOUND);
    RegistryKey check;
    EXPECT_EQ(check.open(RegistryHive::LocalMachine, "A", KEY_READ), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteValueAndAccessRights) {
    RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "K", KEY_ALL_ACCESS), 0u);
    ASSERT_EQ(key.setString("v", "1"), 0u);
    RegistryKey reader;
    ASSERT_EQ(reader.open(RegistryHive::LocalMachine, "K", KEY_READ), 0u);
    // KEY_READ forbids setting, deleting and creating subkeys.
    EXPECT_EQ(reader.setString("v", "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.deleteValue("v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.create(reader, "Sub", KEY_READ), ERROR_ACCESS_DENIED);
    RegistryKey writer;
    ASSERT_EQ(writer.open(RegistryHive::LocalMachine, "K", KEY_WRITE), 0u);
    // KEY_WRITE in turn forbids reading.
    EXPECT_EQ(writer.queryValue("v", nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(writer.deleteValue("V"), ERROR_SUCCESS);
    EXPECT_EQ(writer.deleteValue("V"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text(key, "v"), "<error 2>");
    RegistryKey closed;
    // A handle that was never opened gives ERROR_INVALID_HANDLE.
    EXPECT_EQ(closed.queryValue("v", nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EveryCallReadsTheFileAfresh) {
    RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "Software\\Quon", KEY_ALL_ACCESS), 0u);
    // Another process rewrites the store: the open handle and a new open both see it.
    writeStore("QKREGISTRY 1\n"
               "K\tHKEY_LOCAL_MACHINE\tsoftware\\quon\\Other\n"
               "K\tHKEY_LOCAL_MACHINE\tSoftware\\Quon\n"
               "V\t2\tDir\tC:%5CX%00\n"
               "K\tHKEY_USERS\t\n"
               "V\t4\t\t%01%00%00%00\n");
    // The rewritten file escapes the backslash as %5C. The handle opened before the rewrite still
    // finds Dir, because it reads the file again. The child key is listed before its parent and in
    // another case.
    EXPECT_EQ(text(key, "dir"), "C:\\X");
    RegistryKey other;
    EXPECT_EQ(other.open(key, "OTHER", KEY_READ), 0u);
    RegistryKey users;
    ASSERT_EQ(users.open(RegistryHive::Users, "", KEY_READ), 0u);
    uint32_t value = 0;
    uint32_t size = 4;
    // The empty path opens the hive root and the null name reads its default value; the four
    // escaped bytes are copied into value as stored.
    EXPECT_EQ(users.queryValue(nullptr, nullptr, &value, &size), 0u);
    EXPECT_EQ(value, 1u);
    // Without a file the registry is empty.
    std::filesystem::remove(root + "/registry.dat");
    // A missing file is read as an empty registry, giving ERROR_FILE_NOT_FOUND rather than
    // ERROR_BADDB.
    EXPECT_EQ(other.open(RegistryHive::LocalMachine, "Software", KEY_READ), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AStoreThatCannotBeReadIsLeftAlone) {
    const std::string cases[] = {
        "not a registry\n",
        "QKREGISTRY 1\nV\t1\tname\tvalue\n",              // a value before any key
        "QKREGISTRY 1\nK\tHKEY_NOWHERE\tA\n",             // no such hive
        "QKREGISTRY 1\nK\tHKEY_USERS\tA\\\\B\n",          // an empty key name
        "QKREGISTRY 1\nK\tHKEY_USERS\tA\nV\tx\tn\td\n",   // a type that is no number
        "QKREGISTRY 1\nK\tHKEY_USERS\tA\nV\t1\tn\t%4\n",  // a cut escape
        "QKREGISTRY 1\nK\tHKEY_USERS\tA\nV\t1\tn\td\r\n", // a raw control byte
    };
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        writeStore(bad);
        RegistryKey key;
        // Each malformed store makes open and create fail with ERROR_BADDB; the next check shows
        // that create did not rewrite the file.
        EXPECT_EQ(key.open(RegistryHive::Users, "A", KEY_READ), ERROR_BADDB);
        EXPECT_EQ(key.create(RegistryHive::Users, "B", KEY_ALL_ACCESS), ERROR_BADDB);
        EXPECT_EQ(storeText(), bad);
    }
}

// A name's lock is one process's at a time (another open of the same process waits too), and
// is let go with its object; a lock file that others could write is refused.
TEST_F(RegistryTest, NameLocksAreHeldOnceAndRefuseAnUnsafeFile) {
    registry::NameLock first;
    registry::NameLock second;
    ASSERT_EQ(first.tryLock("Kit-1"), ERROR_SUCCESS);
    // The lock belongs to the object, so a second object in the same process is refused with
    // ERROR_SHARING_VIOLATION, while a different name is free.
    EXPECT_EQ(second.tryLock("Kit-1"), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(second.tryLock("Other-2"), ERROR_SUCCESS);
    // Releasing the lock lets a new object take the same name.
    first.release();
    registry::NameLock third;
    EXPECT_EQ(third.tryLock("Kit-1"), ERROR_SUCCESS);
    third.release();
    second.release();
    // tryLock made names.lock in the store folder. Once that file is writable by all, every
    // further lock attempt fails.
    ASSERT_EQ(::chmod((root + "/names.lock").c_str(), 0666), 0);
    EXPECT_NE(third.tryLock("Kit-1"), ERROR_SUCCESS);
    std::filesystem::remove(root + "/names.lock");
    // With a symbolic link in the lock file's place, the link is not followed, so nothing appears
    // at its target.
    std::filesystem::create_symlink(dir.file("elsewhere"), root + "/names.lock");
    EXPECT_NE(third.tryLock("Kit-1"), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
}

TEST_F(RegistryTest, KeyNamesNeverBecomePaths) {
    RegistryKey key;
    // The dots, slashes and '*' exist only as text inside registry.dat; no file or folder is made
    // from them.
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "..\\..\\escape/../x\\*", KEY_ALL_ACCESS), 0u);
    ASSERT_EQ(key.setString("../../name", "v"), 0u);
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    // The store's folder is the store's lock: beside the store only the names' lock file.
    EXPECT_EQ(entries, (std::vector<std::string>{"names.lock", "registry.dat"}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("escape")));
    RegistryKey again;
    EXPECT_EQ(again.open(RegistryHive::LocalMachine, "..\\..\\ESCAPE/../X\\*", KEY_READ), 0u);
    // Names of more than 255 characters are refused.
    EXPECT_EQ(again.create(RegistryHive::LocalMachine, std::string(256, 'k').c_str(), KEY_READ),
              ERROR_INVALID_PARAMETER);
    // 255 characters is the longest name accepted.
    EXPECT_EQ(again.create(RegistryHive::LocalMachine, std::string(255, 'k').c_str(), KEY_READ),
              ERROR_SUCCESS);
}

// Nothing is read from a store that someone else could have written, and nothing is written
// to it: not a command (an UninstallString planted there is never run), not a value that would
// steer what is done next.
TEST_F(RegistryTest, StoresOthersCanWriteAreNotTrusted) {
    RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, "A", KEY_ALL_ACCESS), 0u);
    const std::string file = root + "/registry.dat";
    struct Case {
        std::string path;
        std::filesystem::perms added;
        std::string problem;
    };
    using std::filesystem::perms;
    // Group or other write permission on the store folder or on the file makes checkTrusted refuse
    // with a reason, and both reads and writes through handles fail with ERROR_ACCESS_DENIED.
    const Case cases[] = {
        {root, perms::none, ""},
        {root, perms::group_write, root + " can be written by other users"},
        {root, perms::others_write, root + " can be written by other users"},
        {file, perms::group_write, file + " can be written by other users"},
        {file, perms::others_write, file + " can be written by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::filesystem::permissions(c.path, c.added, std::filesystem::perm_options::add);
        std::string problem = "untouched";
        EXPECT_EQ(os::registry::checkTrusted(problem),
                  c.problem.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        EXPECT_EQ(problem, c.problem);
        RegistryKey opened;
        const uint32_t expected = c.problem.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        EXPECT_EQ(opened.open(RegistryHive::LocalMachine, "A", KEY_READ), expected);
        EXPECT_EQ(key.setString("v", "x"), expected);
        // The added bit is taken back, so the next case starts from a store that is trusted again.
        std::filesystem::permissions(c.path, c.added, std::filesystem::perm_options::remove);
    }
    // Another user's store: only root can make one here.
    if (::geteuid() == 0) {
        // The file's owner is changed to uid 65534 and later back to 0, the owner a root test run
        // had.
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        std::string problem;
        EXPECT_EQ(os::registry::checkTrusted(problem), ERROR_ACCESS_DENIED);
        EXPECT_EQ(problem, file + " belongs to another user");
        RegistryKey opened;
        EXPECT_EQ(opened.open(RegistryHive::LocalMachine, "A", KEY_READ), ERROR_ACCESS_DENIED);
        ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    }
    // A link in the store's place is not followed.
    std::filesystem::rename(file, root + "/elsewhere.dat");
    std::filesystem::create_symlink(root + "/elsewhere.dat", file);
    std::string problem;
    EXPECT_EQ(os::registry::checkTrusted(problem), ERROR_ACCESS_DENIED);
    // The file was renamed aside and a symbolic link now stands in its place.
    EXPECT_EQ(problem, file + " is a symbolic link");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    RegistryKey setup;
    ASSERT_EQ(setup.create(RegistryHive::LocalMachine, "Shared", KEY_ALL_ACCESS), 0u);
    // Two threads each write 15 values through their own handles. If one writer's rewrite of the
    // whole file dropped a value another had just written, the checks below would miss it.
    constexpr int kWriters = 2;
    constexpr int kValues = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([t] {
            RegistryKey key;
            // A failed open returns quietly; the missing values then fail the checks after the
            // join.
            if (key.open(RegistryHive::LocalMachine, "Shared", KEY_ALL_ACCESS) != 0)
                return;
            for (int i = 0; i < kValues; ++i) {
                const std::string name = std::string("w")
                                             .append(std::to_string(t))
                                             .append("_")
                                             .append(std::to_string(i));
                key.setString(name.c_str(), name.c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kWriters; ++t) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name =
                std::string("w").append(std::to_string(t)).append("_").append(std::to_string(i));
            EXPECT_EQ(text(setup, name.c_str()), name);
        }
    }
}

} // namespace
