// The installer program end to end, one package per case: packed with kitpack, installed with
// "-gui=0 -quiet=1" over what the user already has, then uninstalled through the command of its
// uninstall entry. Afterwards every path below the user's world has the kind, mode, link count,
// link target and bytes it had, and the registry values the type and text they had, except what
// the uninstall leaves on purpose (its records, what the user changed since).
#include "KitPackage.h"
#include "installer/windows/KitsetupEntry.h"
#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qktest::readFile;
using qktest::replaceAll;
using qktest::writeFile;

// SetUp creates this key, and the snapshot records only whether it still exists, so an uninstall
// that removed the system's own key would show up as a difference.
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The product's entry, named after the description's product name; whether it exists after an
// uninstall tells whether the uninstall kept its entry to be run again.
constexpr const char* kProductKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Undo Kit";
// Both setVariable helpers write here, and the snapshot reads its UNDOVAR, "UNDOVAR ", UNDOVAR2
// and UNDOLIST values from here.
constexpr const char* kEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The package's files and changes: @FILES@ and @MORE@ are the case's.
const char* const kBody =
    R"(<FileSet Name="Core"><FN Dest="[DIR]">kitsetup</FN><FN Dest="[DIR]">uninstall.xml</FN>
    @FILES@</FileSet>
  @MORE@)";

// Every entry below the folder: its kind and mode, a file's link count and bytes, a link's
// target.
using Snapshot = std::map<std::string, std::string>;

// Builds one text per path, so a single map comparison catches a change of kind, permission bits,
// link count, link target or bytes. For example, a private file with one name holding "x" reads
// "file 0600 x1 x", and a folder reads "dir 0755".
std::string describe(const std::string& path) {
    struct stat st {};
    // lstat describes a link itself, never what it points to; a path that is not there reads
    // "<missing>".
    if (::lstat(path.c_str(), &st) != 0)
        return "<missing>";
    // The longest head is a kind, four octal digits and a 32-bit link count, so it fits in 64
    // bytes.
    char head[64];
    // A folder records only its kind and mode; what it holds appears as paths of its own in the
    // snapshot.
    if (S_ISDIR(st.st_mode))
        std::snprintf(head, sizeof head, "dir %04o", static_cast<unsigned>(st.st_mode & 07777));
    else
        std::snprintf(head, sizeof head, "%s %04o x%u ", S_ISLNK(st.st_mode) ? "link" : "file",
                      static_cast<unsigned>(st.st_mode & 07777),
                      static_cast<unsigned>(st.st_nlink));
    // Any kind other than a link or a regular file, such as a pipe, is compared by its head alone.
    std::string entry = head;
    // The target's text is read without following it, so a name turned into a link to identical
    // bytes still differs from the file it replaced.
    if (S_ISLNK(st.st_mode))
        entry += "-> " + fs::read_symlink(path).string();
    else if (S_ISREG(st.st_mode))
        entry += readFile(path);
    return entry;
}

// The registry values a case may touch, with their types; the product's entry.
std::string registryValue(const char* key, const char* name) {
    // Returns "<no key>" or "<absent>" so that a missing key, a missing value and an empty value
    // compare as three different things.
    os::RegistryKey k;
    if (k.open(os::RegistryHive::LocalMachine, key, os::KEY_READ) != os::ERROR_SUCCESS)
        return "<no key>";
    // The first query passes no buffer and so only learns the type and size; the second reads into
    // a buffer of that size.
    uint32_t type = 0;
    uint32_t size = 0;
    if (k.queryValue(name, &type, nullptr, &size) != os::ERROR_SUCCESS)
        return "<absent>";
    // The bytes are kept as stored, including any trailing NUL, which is why the expectations of
    // string values end in '\0'.
    std::string data(size, '\0');
    // Its result is not checked; the substr below keeps only the size that this call reports.
    k.queryValue(name, &type, data.data(), &size);
    // The numeric type comes first, so a REG_SZ value reads "1:..." and a REG_EXPAND_SZ value
    // reads "2:..." in the expectations.
    return std::to_string(type) + ":" + data.substr(0, size);
}

// Writes one of the user's own values before the install, as a case's starting state.
void setVariable(const char* name, const char* value, uint32_t type) {
    os::RegistryKey k;
    k.create(os::RegistryHive::LocalMachine, kEnvironmentKey, os::KEY_WRITE);
    // The string types go through setString; any other type is stored as the strlen bytes of
    // value, so such a value can never hold a NUL byte.
    if (type == os::REG_SZ || type == os::REG_EXPAND_SZ)
        k.setString(name, value, type);
    else
        k.setValue(name, type, value, static_cast<uint32_t>(std::strlen(value)));
}

// A value of exactly these bytes (a text may hold NUL bytes of its own).
void setVariableBytes(const char* name, const std::string& bytes, uint32_t type) {
    // Unlike setVariable, this stores exactly bytes.size() bytes, NULs included, and adds none;
    // "ab\0cd\0" stores six bytes.
    os::RegistryKey k;
    k.create(os::RegistryHive::LocalMachine, kEnvironmentKey, os::KEY_WRITE);
    k.setValue(name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// A key counts as existing when it can be opened for reading.
bool keyExists(const char* key) {
    os::RegistryKey k;
    return k.open(os::RegistryHive::LocalMachine, key, os::KEY_READ) == os::ERROR_SUCCESS;
}

// Each case gets a fresh world and package through prepare; snapshot and registryValue give the
// before-and-after states that every test compares.
class KitsetupUndoTest : public ::testing::Test {
protected:
    // With umask 022 the files the test writes get predictable modes, so their snapshot
    // descriptions do not depend on the caller's umask.
    void SetUp() override {
        ::umask(022);
        // The system's uninstall key exists on every machine.
        os::RegistryKey uninstall;
        // Created before any snapshot, so "registry uninstall key" reads present from the start.
        uninstall.create(os::RegistryHive::LocalMachine, kUninstallKey, os::KEY_WRITE);
    }

    // A fresh world and package for a case.
    void prepare(const std::string& files, const std::string& more, const std::string& records,
                 const std::map<std::string, std::string>& sources) {
        // Removes the previous case's world, sources and state folder, so cases run in a loop
        // cannot see one another's files.
        fs::remove_all(dir.file("world"));
        fs::remove_all(dir.file("src"));
        fs::remove_all(dir.file("state"));
        // The desktop folder must exist because the DESK value below points into it.
        for (const char* d : {"src", "world/inst", "world/desktop"})
            fs::create_directories(dir.file(d));
        // Both paths are absolute and below the test's own folder; the cases use them to address
        // the user's world.
        world = dir.file("world");
        inst = world + "/inst";
        // The records lie in [DIR]<records>; DESK names the user's desktop.
        std::string description =
            qktest::KitDescription{
                "Undo Kit",
                "1",
                "0",
                "0",
                "undo",
                kBody,
                inst,
                records,
                "\n    <Value Name=\"DESK\" DataType=\"value\">" + world + "/desktop</Value>"}
                .xml();
        // The placeholders come from kBody, which xml() embeds, so they are replaced only after
        // the description is built.
        replaceAll(description, "@FILES@", files);
        replaceAll(description, "@MORE@", more);
        // The same description is packed as the install's and stored as the uninstall's.
        writeFile(dir.file("src/install.xml"), description);
        writeFile(dir.file("src/uninstall.xml"), description);
        for (const auto& [name, content] : sources)
            writeFile(dir.file("src/" + name), content);
        // copy_file with default options fails when the target exists, so the copy from an earlier
        // case is removed first.
        fs::remove(dir.file("src/kitsetup"));
        fs::copy_file(KITSETUP_PATH, dir.file("src/kitsetup"));
        // A packing failure ends the case with kitpack's output attached.
        ASSERT_EQ(qktest::packKit(dir, dir.file("src/kitsetup"), dir.file("src/install.xml"),
                                  dir.file("setup.bin")),
                  0)
            << readFile(dir.file("kitpack.out"));
    }

    // Keys are relative to the world without a leading slash; for example, world + "/inst/tool.sh"
    // becomes "inst/tool.sh", the form the kept maps use.
    Snapshot snapshot() const {
        Snapshot out;
        for (auto it = fs::recursive_directory_iterator(world); it != fs::end(it); ++it)
            out[it->path().string().substr(world.size() + 1)] = describe(it->path().string());
        // "UNDOVAR " with its trailing blank is read as a value distinct from UNDOVAR.
        for (const char* name : {"UNDOVAR", "UNDOVAR ", "UNDOVAR2", "UNDOLIST"})
            out[std::string("registry ") + name] = registryValue(kEnvironmentKey, name);
        // Records only presence, not the values below the key.
        out["registry uninstall key"] = keyExists(kUninstallKey) ? "present" : "absent";
        return out;
    }

    // Returns the child's exit code instead of asserting it, so refusal tests can expect codes
    // other than zero.
    int install() {
        return qktest::runChild({dir.file("setup.bin"), "-gui=0", "-quiet=1"}, dir.path(),
                                dir.file("install.out"));
    }

    // Runs the command of the uninstall entry (quiet) and waits for its relaunch to end; the
    // command ends with the uninstall's own exit code.
    void uninstallThroughTheEntry(int expectedExit = 0) {
        // The command is read back from the entry itself, so the test runs what the entry actually
        // says.
        os::RegistryKey product;
        ASSERT_EQ(product.open(os::RegistryHive::LocalMachine, kProductKey, os::KEY_READ),
                  os::ERROR_SUCCESS);
        // size goes in as the buffer's capacity of 2048 bytes and comes back as the length read.
        char command[2048] = {};
        uint32_t size = sizeof command;
        ASSERT_EQ(product.queryValue("UninstallString", nullptr, command, &size),
                  os::ERROR_SUCCESS);
        // The key is closed before the command runs; a successful uninstall removes this entry.
        product.close();
        // The event is created before the command starts, so the relaunch's end cannot come before
        // the test is ready to wait for it.
        os::NamedEvent ended;
        ASSERT_TRUE(ended.create("QuonUninstallerEnd"));
        // Run as a script runs it: by a shell, as it stands.
        const std::vector<std::string> argv = {"/bin/sh", "-c",
                                               std::string(command) + " -gui=0 -quiet=1"};
        // EXPECT rather than ASSERT, so a wrong exit code still lets the wait below run; failing
        // cases expect -1, the value the failure test below reads for exit code 255.
        EXPECT_EQ(qktest::runChild(argv, dir.path(), dir.file("uninstall.out")), expectedExit)
            << readFile(dir.file("uninstall.out"));
        // A relaunch that never signals fails the case once the wait's bound runs out, instead of
        // hanging the test.
        ASSERT_TRUE(ended.wait(30000)) << "the relaunched uninstall did not end";
    }

    qktest::TempDir dir;
    qktest::ProgramEnvironment programs{dir};
    std::string world;
    std::string inst;
};

// Paths are relative to the world; [I] stands for the install folder, [W] for the world.
struct Case {
    // Shown by SCOPED_TRACE, so a failure names its case.
    const char* what;
    std::string files;   // FN elements
    std::string more;    // Environment, IniFiles, Shortcuts
    std::string records; // the records' folder below [DIR] ("" for [DIR] itself)
    // File name to content; each is written into src and packed.
    std::map<std::string, std::string> sources;
    // Runs before the expected snapshot is taken, so what it makes counts as the state the
    // uninstall must give back.
    std::function<void(const std::string& world)> before;  // the user's own state
    // Runs after the install and before the uninstall; it may also check what the install did.
    std::function<void(const std::string& world)> between; // the user, after the install
    // What differs after the uninstall on purpose: path -> its description ("" for none).
    std::function<std::map<std::string, std::string>(const std::string& world)> kept;
    // Each line must appear whole, ending with a newline, in the uninstall's output once [W] has
    // been replaced.
    std::vector<std::string> listed; // lines of the uninstall, with [W] for the world
    // A failing case expects a FAILED line, exit -1 and a kept entry.
    bool fails = false;
};

// Each case starts from a fresh world: its own state is set up, then install, the user's later
// changes, uninstall through the entry, and a snapshot comparison.
TEST_F(KitsetupUndoTest, AnUninstallGivesBackWhatTheInstallFound) {
    // The result is not checked; a failed chmod shows up as a snapshot difference.
    auto chmodTo = [](const std::string& path, mode_t mode) { ::chmod(path.c_str(), mode); };
    // Cases with nullptr for before, between or kept skip that step; a case without kept must come
    // back identical.
    const Case cases[] = {
        {"a shortcut over the user's own file",
         "",
         R"(<Shortcuts><Add Type="File" Dest="[DESK]" Target="[DIR]\kitsetup">App.desktop</Add>
            </Shortcuts>)",
         "",
         {},
         [&](const std::string& w) {
             // A private 0600 file in the shortcut's place; the "Restore" line and the snapshot
             // require its bytes and mode back.
             writeFile(w + "/desktop/App.desktop", "the user's own entry\n");
             chmodTo(w + "/desktop/App.desktop", 0600);
         },
         [](const std::string& w) {
             // The install wrote its own desktop entry over the user's file.
             EXPECT_NE(readFile(w + "/desktop/App.desktop").find("[Desktop Entry]"),
                       std::string::npos);
         },
         nullptr,
         {"Restore [W]/desktop\\App.desktop"}},
        {"a shortcut the user edited",
         "",
         R"(<Shortcuts><Add Type="File" Dest="[DESK]" Target="[DIR]\kitsetup">App.desktop</Add>
            </Shortcuts>)",
         "",
         {},
         nullptr,
         [](const std::string& w) {
             // Appending to the installed shortcut makes it the user's, so it is left as edited
             // and its new description is expected.
             writeFile(w + "/desktop/App.desktop",
                       readFile(w + "/desktop/App.desktop") + "Comment=mine\n");
         },
         [](const std::string& w) {
             return std::map<std::string, std::string>{
                 {"desktop/App.desktop", describe(w + "/desktop/App.desktop")}};
         },
         {"Left [W]/desktop\\App.desktop"}},
        {"a shortcut the user replaced with a link",
         "",
         R"(<Shortcuts><Add Type="File" Dest="[DESK]\menu" Target="[DIR]\kitsetup">App.desktop</Add>
            </Shortcuts>)",
         "",
         {},
         nullptr,
         [](const std::string& w) {
             // The link points to an absolute path outside the world; it need not resolve, since
             // describe reads links with lstat and read_symlink.
             fs::remove(w + "/desktop/menu/App.desktop");
             fs::create_symlink("/usr/share/applications/mine.desktop",
                                w + "/desktop/menu/App.desktop");
         },
         [](const std::string& w) {
             // The menu folder the install made stays because it still holds the user's link.
             return std::map<std::string, std::string>{
                 {"desktop/menu", describe(w + "/desktop/menu")},
                 {"desktop/menu/App.desktop", describe(w + "/desktop/menu/App.desktop")}};
         },
         {"Left [W]/desktop\\menu\\App.desktop", "Left [W]/desktop\\menu"}},
        {"a shortcut whose name is a link",
         "",
         R"(<Shortcuts><Add Type="File" Dest="[DESK]" Target="[DIR]\kitsetup">App.desktop</Add>
            </Shortcuts>)",
         "",
         {},
         [](const std::string& w) {
             // The relative link resolves from the desktop folder to the world's victim.txt.
             writeFile(w + "/victim.txt", "the user's text\n");
             fs::create_symlink("../victim.txt", w + "/desktop/App.desktop");
         },
         [](const std::string& w) {
             // Not written through the link.
             EXPECT_EQ(readFile(w + "/victim.txt"), "the user's text\n");
             // The install replaced the link by a file instead of writing through it; because kept
             // is nullptr, the uninstall must then put the link back with its old target.
             EXPECT_FALSE(fs::is_symlink(w + "/desktop/App.desktop"));
         },
         nullptr,
         {}},
        {"an executable over a private file",
         R"(<FN Dest="[DIR]" Executable="">tool.sh</FN>)",
         "",
         "",
         {{"tool.sh", "#!/bin/sh\necho new\n"}},
         [&](const std::string& w) {
             // A 0640 file the executable replaces; the final snapshot requires the same bytes and
             // mode 0640 again.
             writeFile(w + "/inst/tool.sh", "old tool\n");
             chmodTo(w + "/inst/tool.sh", 0640);
         },
         [](const std::string& w) {
             // The installed copy has the owner's execute bit.
             EXPECT_EQ(fs::status(w + "/inst/tool.sh").permissions() & fs::perms::owner_exec,
                       fs::perms::owner_exec);
         },
         nullptr,
         {}},
        {"a link at a file's name",
         R"(<FN Dest="[DIR]">app.conf</FN>)",
         "",
         "",
         {{"app.conf", "installed conf\n"}},
         [](const std::string& w) {
             // The user's name holds a link to a file outside the install folder.
             writeFile(w + "/real.conf", "the user's conf\n");
             fs::create_symlink("../real.conf", w + "/inst/app.conf");
         },
         [](const std::string& w) {
             // The install replaced the link at the name and left its target's bytes alone.
             EXPECT_EQ(readFile(w + "/real.conf"), "the user's conf\n");
             EXPECT_EQ(readFile(w + "/inst/app.conf"), "installed conf\n");
         },
         nullptr,
         {}},
        {"a link at a file's name, the installed file edited since",
         R"(<FN Dest="[DIR]">app.conf</FN>)",
         "",
         "",
         {{"app.conf", "installed conf\n"}},
         [](const std::string& w) {
             // The same link as the previous case, but here the user edits the installed file
             // before the uninstall.
             writeFile(w + "/real.conf", "the user's conf\n");
             fs::create_symlink("../real.conf", w + "/inst/app.conf");
         },
         [](const std::string& w) { writeFile(w + "/inst/app.conf", "edited since\n"); },
         [](const std::string& w) {
             // The edited file stays where the link was; real.conf is unchanged, so it is not
             // listed.
             return std::map<std::string, std::string>{
                 {"inst/app.conf", describe(w + "/inst/app.conf")}};
         },
         {"Left [W]/inst\\app.conf"}},
        {"a link at a file's name, the installed file replaced since by another link",
         R"(<FN Dest="[DIR]">app.conf</FN>)",
         "",
         "",
         {{"app.conf", "installed conf\n"}},
         [](const std::string& w) {
             // Two targets, so the link put in later can be told apart from the original one.
             writeFile(w + "/real.conf", "the user's conf\n");
             writeFile(w + "/other.conf", "the user's other conf\n");
             fs::create_symlink("../real.conf", w + "/inst/app.conf");
         },
         [](const std::string& w) {
             // The user swaps the installed file for a link to other.conf; that link is left, and
             // the original link is not put back.
             fs::remove(w + "/inst/app.conf");
             fs::create_symlink("../other.conf", w + "/inst/app.conf");
         },
         [](const std::string& w) {
             return std::map<std::string, std::string>{
                 {"inst/app.conf", describe(w + "/inst/app.conf")}};
         },
         {"Left [W]/inst\\app.conf"}},
        {"a created file replaced since by a link to the same bytes",
         R"(<FN Dest="[DIR]">made.conf</FN>)",
         "",
         "",
         {{"made.conf", "installed conf\n"}},
         nullptr,
         [](const std::string& w) {
             // The link leads to bytes equal to the installed file's, yet the name is left, since
             // a link is a different kind of entry.
             writeFile(w + "/copy.conf", "installed conf\n");
             fs::remove(w + "/inst/made.conf");
             fs::create_symlink("../copy.conf", w + "/inst/made.conf");
         },
         [](const std::string& w) {
             // copy.conf is the user's new file and stays, so it is expected as it is now.
             return std::map<std::string, std::string>{
                 {"copy.conf", describe(w + "/copy.conf")},
                 {"inst/made.conf", describe(w + "/inst/made.conf")}};
         },
         {"Left [W]/inst\\made.conf"}},
        {"a file with a second name",
         R"(<FN Dest="[DIR]">shared.txt</FN>)",
         "",
         "",
         {{"shared.txt", "installed shared\n"}},
         [](const std::string& w) {
             // One file with two names; describe records link count 2 for each name.
             writeFile(w + "/inst/shared.txt", "the user's shared\n");
             // elsewhere.txt lies outside the install folder, yet it names the same file.
             fs::create_hard_link(w + "/inst/shared.txt", w + "/elsewhere.txt");
         },
         [](const std::string& w) {
             // Both names see the installed content: they are one file.
             EXPECT_EQ(readFile(w + "/elsewhere.txt"), "installed shared\n");
         },
         nullptr,
         {}},
        {"an expanding value replaced",
         "",
         R"(<Environment><Replace VarName="UNDOVAR">[DIR]\bin</Replace></Environment>)",
         "",
         {},
         [](const std::string&) { setVariable("UNDOVAR", "%HOME%\\bin", os::REG_EXPAND_SZ); },
         nullptr,
         nullptr,
         {"Restore UNDOVAR"}},
        {"a value ending in a blank",
         "",
         R"(<Environment><Replace VarName="UNDOVAR">[DIR]\bin</Replace></Environment>)",
         "",
         {},
         [](const std::string&) { setVariable("UNDOVAR", "abc ", os::REG_SZ); },
         nullptr,
         nullptr,
         {}},
        // Whatever the user's values hold, their records carry them back.
        {"values with a tab and a line break",
         "",
         R"(<Environment><Replace VarName="UNDOVAR">[DIR]\bin</Replace>
            <Append VarName="UNDOLIST">[DIR]\bin</Append></Environment>
            <IniFiles><Add FileName="[DIR]\host.ini" Section="Plugins" Key="Existing">v</Add>
            </IniFiles>)",
         "",
         {},
         [](const std::string& w) {
             // A tab inside a plain value and CR LF inside a list must both come back byte for
             // byte.
             setVariable("UNDOVAR", "TAB\tBED", os::REG_SZ);
             setVariable("UNDOLIST", "a\tb;c\r\nd", os::REG_EXPAND_SZ);
             // The existing entry's value holds a tab.
             writeFile(w + "/inst/host.ini", "[Plugins]\r\nExisting=a\tb\r\n");
         },
         nullptr,
         nullptr,
         {"Restore UNDOVAR", "Erase from UNDOLIST",
          "Restore [Plugins]/Existing in [W]/inst\\host.ini"}},
        {"text values holding NUL bytes",
         "",
         R"(<Environment><Replace VarName="UNDOVAR">[DIR]\bin</Replace>
            <Append VarName="UNDOLIST">[DIR]\bin</Append></Environment>)",
         "",
         {},
         [](const std::string&) {
             // The length argument keeps the NULs; built from the literal alone, the string would
             // stop at "ab".
             setVariableBytes("UNDOVAR", std::string("ab\0cd\0", 6), os::REG_SZ);
             // A list whose first element holds a NUL before its separator.
             setVariableBytes("UNDOLIST", std::string("x\0;y", 4), os::REG_EXPAND_SZ);
         },
         nullptr,
         nullptr,
         {"Restore UNDOVAR", "Erase from UNDOLIST"}},
        {"values longer than a record's old buffer",
         "",
         R"(<Environment><Replace VarName="UNDOVAR">[DIR]\bin</Replace>
            <Replace VarName="UNDOVAR2">[DIR]\bin</Replace>
            <Append VarName="UNDOLIST">[DIR]\bin</Append></Environment>
            <IniFiles><Add FileName="[DIR]\host.ini" Section="Plugins" Key="Existing">v</Add>
            </IniFiles>)",
         "",
         {},
         [](const std::string& w) {
             // Values of 3000, 20000 plus a NUL and one more byte, and 5000 characters, and a
             // 9000-character .ini value, all of which must come back whole.
             setVariable("UNDOVAR", std::string(3000, 'v').c_str(), os::REG_SZ);
             setVariableBytes("UNDOVAR2", std::string(20000, 'w') + '\0' + "x", os::REG_SZ);
             setVariable("UNDOLIST", ("/a;" + std::string(5000, 'l')).c_str(), os::REG_SZ);
             writeFile(w + "/inst/host.ini",
                       "[Plugins]\r\nExisting=" + std::string(9000, 'i') + "\r\n");
         },
         nullptr,
         nullptr,
         {"Restore UNDOVAR", "Restore UNDOVAR2", "Erase from UNDOLIST",
          "Restore [Plugins]/Existing in [W]/inst\\host.ini"}},
        {"a value that is no text replaced",
         "",
         R"(<Environment><Replace VarName="UNDOVAR">[DIR]\bin</Replace></Environment>)",
         "",
         {},
         [](const std::string&) { setVariable("UNDOVAR", "\x2a\x01", os::REG_DWORD); },
         nullptr,
         nullptr,
         {"Restore UNDOVAR"}},
        {"a name ending in a blank over an empty value",
         "",
         R"(<Environment><Replace VarName="UNDOVAR ">[DIR]\bin</Replace></Environment>)",
         "",
         {},
         [](const std::string&) {
             // Two names that differ only by a trailing blank; the Replace targets the blank one,
             // whose value is empty.
             setVariable("UNDOVAR ", "", os::REG_SZ);
             setVariable("UNDOVAR", "the user's", os::REG_SZ);
         },
         [](const std::string&) {
             // The value without the blank is untouched; the expectation shows it stored with a
             // trailing NUL.
             EXPECT_EQ(registryValue(kEnvironmentKey, "UNDOVAR"),
                       "1:the user's" + std::string(1, '\0'));
         },
         nullptr,
         {"Restore UNDOVAR "}},
        {"an Insert of a text beginning with ';'",
         "",
         R"(<Environment><Insert VarName="UNDOLIST">;[DIR]\bin</Insert></Environment>)",
         "",
         {},
         [](const std::string&) { setVariable("UNDOLIST", "a;b", os::REG_SZ); },
         nullptr,
         nullptr,
         {"Erase from UNDOLIST"}},
        {".ini entries with empty values, in a file of their own and over an empty key",
         "",
         R"(<IniFiles><Add FileName="[DIR]\host.ini" Section="Plugins" Key="Probe">[NONE]</Add>
            <Add FileName="[DIR]\kit.ini" Section="Paths" Key="Root">[NONE]</Add></IniFiles>)",
         "",
         {},
         [](const std::string& w) { writeFile(w + "/inst/kit.ini", "[Paths]\nRoot=\n"); },
         [](const std::string& w) {
             // The install made host.ini with CR LF and an empty Probe; the uninstall removes the
             // entry, and kit.ini keeps its own LF line with an empty Root.
             EXPECT_EQ(readFile(w + "/inst/host.ini"), "[Plugins]\r\nProbe=\r\n");
         },
         nullptr,
         {"Remove [Plugins]/Probe in [W]/inst\\host.ini",
          "Restore [Paths]/Root in [W]/inst\\kit.ini"}},
        {"an expanding list another program appended to since",
         "",
         R"(<Environment><Append VarName="UNDOLIST">[DIR]\bin</Append></Environment>)",
         "",
         {},
         [](const std::string&) { setVariable("UNDOLIST", "%A%;%B%", os::REG_EXPAND_SZ); },
         [](const std::string& w) {
             // After the install, the path is appended after "%A%;%B%" with its separator, and the
             // type stays REG_EXPAND_SZ.
             EXPECT_EQ(registryValue(kEnvironmentKey, "UNDOLIST"),
                       "2:%A%;%B%;" + w + "/inst\\bin" + std::string(1, '\0'));
             // Another program's element comes after the installed one.
             setVariable("UNDOLIST", ("%A%;%B%;" + w + "/inst\\bin;/opt/other").c_str(),
                         os::REG_EXPAND_SZ);
         },
         [](const std::string&) {
             // Only the installed element is erased: "%A%;%B%;<inst>\bin;/opt/other" becomes
             // "%A%;%B%;/opt/other", and it stays REG_EXPAND_SZ.
             return std::map<std::string, std::string>{
                 {"registry UNDOLIST", "2:%A%;%B%;/opt/other" + std::string(1, '\0')}};
         },
         {"Erase from UNDOLIST"}},
        {"a created file the user changed",
         R"(<FN Dest="[DIR]\docs">notes.txt</FN>)",
         "",
         "",
         {{"notes.txt", "installed notes\n"}},
         nullptr,
         [](const std::string& w) { writeFile(w + "/inst/docs/notes.txt", "the user's notes\n"); },
         [](const std::string& w) {
             // The changed notes are left, and so is their folder, which is therefore not empty.
             return std::map<std::string, std::string>{
                 {"inst/docs", describe(w + "/inst/docs")},
                 {"inst/docs/notes.txt", describe(w + "/inst/docs/notes.txt")}};
         },
         {"Left [W]/inst\\docs\\notes.txt", "Left [W]/inst\\docs"}},
        {"records in a folder the installation made",
         R"(<FN Dest="[DIR]\records">r.txt</FN>)",
         "",
         "\\records",
         {{"r.txt", "x"}},
         nullptr,
         nullptr,
         [](const std::string& w) {
             // The records folder stays because install.log and backup.bin remain in it; the loop
             // below drops those two files from the comparison.
             return std::map<std::string, std::string>{
                 {"inst/records", describe(w + "/inst/records")}};
         },
         {"Left [W]/inst\\records"}},
        {"a file the user put into a created folder",
         R"(<FN Dest="[DIR]\data">d.txt</FN>)",
         "",
         "",
         {{"d.txt", "data"}},
         nullptr,
         [](const std::string& w) { writeFile(w + "/inst/data/mine.txt", "the user's"); },
         [](const std::string& w) {
             // What the entry runs and reads stays too, so that it can be run again.
             return std::map<std::string, std::string>{
                 {"inst/data", describe(w + "/inst/data")},
                 {"inst/data/mine.txt", describe(w + "/inst/data/mine.txt")},
                 {"inst/kitsetup", describe(w + "/inst/kitsetup")},
                 {"inst/uninstall.xml", describe(w + "/inst/uninstall.xml")}};
         },
         {"FAILED to remove [W]/inst\\data"},
         true},
    };
    // Each case runs in the same test fixture, so prepare must reset everything a case can touch
    // on disk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(prepare(c.files, c.more, c.records, c.sources));
        if (c.before)
            c.before(world);
        // Taken after before ran, so the user's own state is the baseline.
        Snapshot expected = snapshot();
        ASSERT_EQ(install(), 0) << readFile(dir.file("install.out"));
        if (c.between)
            c.between(world);
        // Fatal failures inside the uninstall helper stop the loop here instead of comparing a
        // half-run case.
        ASSERT_NO_FATAL_FAILURE(uninstallThroughTheEntry(c.fails ? -1 : 0));
        const std::string output = readFile(dir.file("uninstall.out"));
        // Every case must at least get as far as starting the uninstall.
        EXPECT_NE(output.find("Starting uninstall.\n"), std::string::npos) << output;
        // A copy, because replaceAll changes the line and the case is const.
        for (std::string line : c.listed) {
            replaceAll(line, "[W]", world);
            // The trailing newline makes a listed line match only as the end of an output line.
            EXPECT_NE(output.find(line + "\n"), std::string::npos) << line << "\n" << output;
        }
        // A FAILED line must appear exactly when the case expects failure.
        EXPECT_EQ(output.find("FAILED") != std::string::npos, c.fails) << output;
        // A failed uninstall keeps its entry, to be run again.
        EXPECT_EQ(keyExists(kProductKey), c.fails);
        // Compared against the baseline after the records and the case's intended differences are
        // taken out.
        Snapshot now = snapshot();
        // The installation's records stay where the description put them.
        const std::string records = "inst" + std::string(c.records.empty() ? "" : "/records");
        // A record name the user already had before the install stays in the comparison, so the
        // user's file of that name must come back unchanged.
        for (const char* name : {"/install.log", "/backup.bin"})
            if (expected.count(records + name) == 0)
                now.erase(records + name);
        // Intended differences replace the baseline's entries before the comparison.
        if (c.kept) {
            for (const auto& [path, description] : c.kept(world))
                expected[path] = description;
        }
        // Any other difference, on disk or in the registry, fails the case.
        EXPECT_EQ(now, expected);
    }
}

// An uninstall that fails exits with 255 and keeps its entry.
// The failure is said on standard error too. Run again once the user's file is gone, the
// uninstall finds undone what the first one undid: no FAILED line for it, and it completes.
TEST_F(KitsetupUndoTest, AFailedUninstallExits255AndKeepsItsEntry) {
    // A package that touches every kind of change: a file in a new folder, two environment values,
    // an .ini entry and a shortcut.
    ASSERT_NO_FATAL_FAILURE(prepare(R"(<FN Dest="[DIR]\data">d.txt</FN>)",
                                    R"(<Environment><Replace VarName="UNDOHOME">[DIR]</Replace>
             <Append VarName="UNDOPATH" IsPath="1">[DIR]\data</Append></Environment>
           <IniFiles><Add FileName="[DIR]\undo.ini" Section="S" Key="K">[DIR]</Add></IniFiles>
           <Shortcuts><Add Type="File" Dest="[DESK]" Target="[DIR]\data\d.txt">D.desktop</Add>
           </Shortcuts>)",
                                    "", {{"d.txt", "data"}}));
    // Installed the usual way, so the entry and install.log exist.
    ASSERT_EQ(install(), 0) << readFile(dir.file("install.out"));
    // The user's file keeps the data folder from being removed, which makes the uninstall fail.
    writeFile(inst + "/data/mine.txt", "the user's");
    // The uninstall's second stage, as the relaunch runs it, from a copy of the log.
    auto stage = [&](const std::string& name) {
        fs::copy_file(inst + "/install.log", dir.file(name + ".log"));
        return qktest::runChild({inst + "/kitsetup", "-uninstallFile=" + dir.file(name + ".log"),
                                 "-uninstallApp=Undo Kit", "-gui=0", "-quiet=1"},
                                dir.path(), dir.file(name + ".out"), dir.file(name + ".err"));
    };
    // The failing run returns -1, the exit code 255 named in the test's title.
    EXPECT_EQ(stage("stage"), -1) << readFile(dir.file("stage.out"));
    const std::string output = readFile(dir.file("stage.out"));
    // The failure names the folder that could not be removed.
    EXPECT_NE(output.find("FAILED to remove " + inst + "\\data\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Uninstall completed."), std::string::npos) << output;
    // Standard error carries exactly this one line.
    EXPECT_EQ(readFile(dir.file("stage.err")),
              "kitsetup: cannot uninstall: not everything was removed (see the FAILED lines); the "
              "uninstall entry stays, so that the uninstall can be run again.\n");
    // The entry stays, and the user's file is not touched.
    EXPECT_TRUE(keyExists(kProductKey));
    EXPECT_EQ(readFile(inst + "/data/mine.txt"), "the user's");

    // With the blocking file gone, the same log is run again.
    fs::remove(inst + "/data/mine.txt");
    EXPECT_EQ(stage("again"), 0) << readFile(dir.file("again.out"))
                                 << readFile(dir.file("again.err"));
    const std::string again = readFile(dir.file("again.out"));
    // What the first run already undid is not reported as a failure the second time.
    EXPECT_EQ(again.find("FAILED"), std::string::npos) << again;
    // The folder that failed before is now removed.
    EXPECT_NE(again.find("Remove " + inst + "\\data\n"), std::string::npos) << again;
    EXPECT_NE(again.find("Uninstall completed."), std::string::npos) << again;
    // A complete uninstall writes nothing to standard error and removes its entry and the
    // shortcut.
    EXPECT_EQ(readFile(dir.file("again.err")), "");
    EXPECT_FALSE(keyExists(kProductKey));
    EXPECT_FALSE(fs::exists(world + "/desktop/D.desktop"));
}

// A place the uninstall would refuse (relative, or with "..") is refused before anything is
// installed, with a message: such an installation could never be uninstalled.
TEST_F(KitsetupUndoTest, APathTheUninstallWouldRefuseIsRefusedAtInstallTime) {
    // One relative folder and one absolute folder with ".."; the DIR text is changed only after
    // prepare has packed the usual description.
    for (const char* place : {"relapp", "@W@/inst/../elsewhere"}) {
        SCOPED_TRACE(place);
        ASSERT_NO_FATAL_FAILURE(
            prepare(R"(<FN Dest="[DIR]\data">d.txt</FN>)", "", "", {{"d.txt", "data"}}));
        // The install folder's text is the only element whose whole text is inst, so only DIR
        // changes.
        std::string description = readFile(dir.file("src/install.xml"));
        std::string dirValue = place;
        replaceAll(dirValue, "@W@", world);
        replaceAll(description, ">" + inst + "<", ">" + dirValue + "<");
        writeFile(dir.file("src/install.xml"), description);
        // The earlier package is removed before packing again, so that a packing that writes
        // nothing cannot leave the old package in place.
        fs::remove(dir.file("setup.bin"));
        ASSERT_EQ(qktest::packKit(dir, dir.file("src/kitsetup"), dir.file("src/install.xml"),
                                  dir.file("setup.bin")),
                  0)
            << readFile(dir.file("kitpack.out"));
        // Any nonzero code counts as a refusal here.
        EXPECT_NE(install(), 0);
        const std::string output = readFile(dir.file("install.out"));
        EXPECT_NE(output.find("a path must be absolute and without \"..\""), std::string::npos)
            << output;
        // Neither folder may appear: relapp taken from the run's folder, and world/elsewhere as
        // the ".." resolves.
        EXPECT_FALSE(fs::exists(dir.file("relapp")));
        EXPECT_FALSE(fs::exists(world + "/elsewhere"));
        EXPECT_FALSE(keyExists(kProductKey));
    }
}

// A host folder whose name holds a backslash (a legal name here) is refused with the reason:
// the installer would take the backslash for a separator and install into a tree beside it.
TEST_F(KitsetupUndoTest, AFolderNamedWithABackslashIsRefusedAtInstallTime) {
    // prepare packs a usual description first; the folder is swapped in below.
    ASSERT_NO_FATAL_FAILURE(
        prepare(R"(<FN Dest="[DIR]\data">d.txt</FN>)", "", "", {{"d.txt", "data"}}));
    // The name is one folder whose name holds a backslash, legal on this file system.
    fs::create_directories(world + "/back\\slash");
    // A file in that folder, so that the snapshot can show whether anything in it changed.
    writeFile(world + "/back\\slash/host.ini", "[Plugins]\n");
    std::string description = readFile(dir.file("src/install.xml"));
    // The install folder is replaced in the description by the folder with the backslash.
    replaceAll(description, ">" + inst + "<", ">" + world + "/back\\slash<");
    writeFile(dir.file("src/install.xml"), description);
    fs::remove(dir.file("setup.bin"));
    ASSERT_EQ(qktest::packKit(dir, dir.file("src/kitsetup"), dir.file("src/install.xml"),
                              dir.file("setup.bin")),
              0)
        << readFile(dir.file("kitpack.out"));
    // Taken after repacking, so the snapshot compares only what the install run did.
    const Snapshot before = snapshot();
    // The refusal has its own exit code, distinct from an installation that fails and is undone.
    EXPECT_EQ(install(), kExitRefused) << "a refusal before any change";
    const std::string output = readFile(dir.file("install.out"));
    EXPECT_NE(output.find("the name of " + world +
                          "/back\\slash holds a backslash, which the installer takes for a "
                          "separator between folders"),
              std::string::npos)
        << output;
    // Nothing in the world or in the recorded registry values changed.
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(keyExists(kProductKey));
}

// Under umask 000 what the uninstall entry runs and reads is still writable by its owner alone,
// and a description that others could have changed is not used: its programs are not run.
TEST_F(KitsetupUndoTest, WhatTheUninstallRunsAndReadsIsNeverWritableByOthers) {
    // The marker exists only if the injected program runs.
    const std::string marker = dir.file("ran");
    ASSERT_NO_FATAL_FAILURE(
        prepare(R"(<FN Dest="[DIR]\bin">tool.sh</FN>)", "", "", {{"tool.sh", "#!/bin/sh\n"}}));
    ::umask(0);
    // umask is set back before the ASSERT below, so a failed install cannot leave umask 0 for the
    // rest of the process.
    const int installed = install();
    ::umask(022);
    ASSERT_EQ(installed, 0) << readFile(dir.file("install.out"));
    struct stat st {};
    // The uninstaller, its description and a created folder are each checked.
    for (const char* name : {"/kitsetup", "/uninstall.xml", "/bin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::lstat((inst + name).c_str(), &st), 0);
        // No group or other write bit, whatever the umask was.
        EXPECT_EQ(st.st_mode & 022, 0u);
    }
    // Another user adds a program to the description.
    std::string description = readFile(inst + "/uninstall.xml");
    // A pre-uninstall step that would create the marker is put ahead of the dialogs.
    replaceAll(description, "<UninstallDialogs>",
               "<PreUninstall><RunProgram Arguments=\"" + marker +
                   "\">/usr/bin/touch</RunProgram></PreUninstall><UninstallDialogs>");
    // The file is then made writable by all, as another user could have changed it.
    writeFile(inst + "/uninstall.xml", description);
    ::chmod((inst + "/uninstall.xml").c_str(), 0666);
    // The second stage is run directly from a copy of the log, as the relaunch would run it.
    fs::copy_file(inst + "/install.log", dir.file("copy.log"));
    // The changed description is rejected as a failure.
    EXPECT_EQ(qktest::runChild({inst + "/kitsetup", "-uninstallFile=" + dir.file("copy.log"),
                                "-uninstallApp=Undo Kit", "-gui=0", "-quiet=1"},
                               dir.path(), dir.file("stage.out")),
              -1);
    // The output gives the reason for rejecting it.
    EXPECT_NE(readFile(dir.file("stage.out")).find("others can write it"), std::string::npos)
        << readFile(dir.file("stage.out"));
    // The program was never run, the entry stays and the installed file is still there.
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(keyExists(kProductKey));
    EXPECT_TRUE(fs::exists(inst + "/bin/tool.sh"));
}

// An .ini key or section that the file would read back as another name is refused at install
// time with the reason: the installation is undone and the file is as it was.
TEST_F(KitsetupUndoTest, AnIniNameTheFileCannotKeepIsRefusedAtInstallTime) {
    // A key holding '=', a key starting with a blank, and a section holding ']': each would be
    // read back from the file as another name.
    for (const char* names :
         {R"(Section="Plugins" Key="Probe=X")", R"(Section="Plugins" Key=" Probe")",
          R"(Section="Plug]ins" Key="Probe")"}) {
        SCOPED_TRACE(names);
        ASSERT_NO_FATAL_FAILURE(
            prepare("",
                    std::string(R"(<IniFiles><Add FileName="[DIR]\host.ini" )") + names +
                        ">v</Add></IniFiles>",
                    "", {}));
        // An existing file that must come back unchanged.
        writeFile(inst + "/host.ini", "[Plugins]\r\nOther=1\r\n");
        const Snapshot before = snapshot();
        // Exit code 2, the same code as an installation undone after a failure.
        EXPECT_EQ(install(), 2);
        const std::string output = readFile(dir.file("install.out"));
        // The message names the failed entry and the file, and gives the reason in parentheses.
        EXPECT_NE(output.find("FAILED to create ["), std::string::npos) << output;
        EXPECT_NE(output.find(" in " + inst + "\\host.ini (a "), std::string::npos) << output;
        // The file and everything else are as they were, and no entry was made.
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(keyExists(kProductKey));
    }
}

// A default value whose name is nothing but blanks could not be read back for the uninstall:
// kitpack refuses it in a description, and the program refuses it in a configuration file.
TEST_F(KitsetupUndoTest, ADefaultValueWithoutANameIsRefused) {
    // The package itself is valid; the bad value comes only from the configuration file.
    ASSERT_NO_FATAL_FAILURE(
        prepare(R"(<FN Dest="[DIR]\data">d.txt</FN>)", "", "", {{"d.txt", "data"}}));
    // The value's Name is a single blank.
    writeFile(dir.file("config.xml"), "<Config><DefValues><Value Name=\" \" DataType=\"value\">x"
                                      "</Value></DefValues></Config>");
    const Snapshot before = snapshot();
    // The configuration file is passed on the command line of the packed program.
    EXPECT_NE(qktest::runChild({dir.file("setup.bin"), "-gui=0", "-quiet=1",
                                "-configFile=" + dir.file("config.xml")},
                               dir.path(), dir.file("install.out")),
              0);
    const std::string output = readFile(dir.file("install.out"));
    EXPECT_NE(output.find("a default value (DefValues) has an empty or blank Name"),
              std::string::npos)
        << output;
    // The refusal changes nothing and makes no entry.
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(keyExists(kProductKey));
}

// An installation that fails is undone at once (quiet mode answers yes) and says so: the world
// is as it was and exit code 2 comes with the reason.
TEST_F(KitsetupUndoTest, AnInstallationUndoneSaysSo) {
    // a.txt goes into a folder the install creates, and b.txt into the install folder itself.
    ASSERT_NO_FATAL_FAILURE(prepare(R"(<FN Dest="[DIR]\new">a.txt</FN><FN Dest="[DIR]">b.txt</FN>)",
                                    "", "", {{"a.txt", "a"}, {"b.txt", "b"}}));
    // A folder at a file's name cannot be saved to the backup, so the file is not written.
    fs::create_directories(inst + "/b.txt");
    // Taken with the blocking folder in place, so undoing must keep it as well.
    const Snapshot before = snapshot();
    // Exit code 2 is an installation that failed and was undone.
    EXPECT_EQ(install(), 2);
    const std::string output = readFile(dir.file("install.out"));
    EXPECT_NE(output.find("an error occurred and the installation was undone"), std::string::npos)
        << output;
    // The new folder and a.txt made before the failure are gone again.
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(keyExists(kProductKey));
}

} // namespace
