#include "WindowsFixture.h"

#include "installer/engine/records/ActionLog.h"
#include "platform/os/ProfileFile.h"

#include <filesystem>

namespace {

using qktest::readFile;
using qktest::writeFile;

class ProfileShortcutTest : public qktest::WindowsFixture {
protected:
    WindowsInstaller installer;
    char record[2048] = {};
};

TEST_F(ProfileShortcutTest, IniCreateReplaceAndTheirUndo) {
    const std::string file = dir.path() + "\\app.ini";
    writeFile(dir.file("app.ini"), "[Paths]\r\nRoot=C:\\Old\r\nEmpty=\r\n");

    ASSERT_TRUE(installer.applyIniEntry(file.c_str(), "Paths", "Root", "C:\\App", 1, record,
                                        sizeof record, &ui, false));
    EXPECT_EQ(std::string(record), "REPLACE\t" + file + "\tPaths\tRoot\tC:\\Old");
    const std::string replaced = record;
    // A key with an empty value counts as absent; the restore writes it back empty.
    ASSERT_TRUE(installer.applyIniEntry(file.c_str(), "Paths", "Empty", "x", 1, record,
                                        sizeof record, &ui, false));
    EXPECT_EQ(std::string(record), "CREATE\t" + file + "\tPaths\tEmpty\tx\tEMPTYKEY");
    const std::string created = record;
    EXPECT_EQ(readFile(dir.file("app.ini")), "[Paths]\r\nRoot=C:\\App\r\nEmpty=x\r\n");

    ASSERT_TRUE(installer.restoreIniEntry(created.c_str(), &ui));
    ASSERT_TRUE(installer.restoreIniEntry(replaced.c_str(), &ui));
    EXPECT_EQ(readFile(dir.file("app.ini")), "[Paths]\r\nRoot=C:\\Old\r\nEmpty=\r\n");
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Replace [Paths]/Root in " + file, "Create [Paths]/Empty in " + file,
                           "Restore [Paths]/Empty in " + file, "Restore [Paths]/Root in " + file}));
}

// Whatever a key holds, its record carries it and the restore gives it back: a present value
// with a tab (the record's separator) or a percent sign, an empty new value with the markers
// behind it, a key that stood there empty.
TEST_F(ProfileShortcutTest, IniValuesComeBackThroughTheirRecords) {
    struct Case {
        const char* before;
        const char* value;
        const char* recordTail; // the record after the file name
        const char* installed;
    } cases[] = {
        {"[Paths]\nRoot=a\tb\n", "new", "\tPaths\tRoot\ta%09b\tESCAPED", "[Paths]\nRoot=new\n"},
        {"[Paths]\nRoot=50%\n", "new", "\tPaths\tRoot\t50%", "[Paths]\nRoot=new\n"},
        {"", "", "\tPaths\tRoot\t%\tNEWSECTION\tNEWFILE\tESCAPED", "[Paths]\r\nRoot=\r\n"},
        {"[Paths]\nRoot=\n", "", "\tPaths\tRoot\t%\tEMPTYKEY\tESCAPED", "[Paths]\nRoot=\n"},
        {"[Paths]\n", "new ", "\tPaths\tRoot\tnew \tESCAPED", "[Paths]\nRoot=new \n"},
    };
    const std::string file = dir.file("app.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        std::filesystem::remove(file);
        if (*c.before != '\0')
            writeFile(file, c.before);
        ui.calls.clear();
        ASSERT_TRUE(installer.applyIniEntry(file.c_str(), "Paths", "Root", c.value, 1, record,
                                            sizeof record, &ui, false));
        const std::string kind = std::string(c.before).find("Root=") == std::string::npos ||
                                         std::string(c.before).find("Root=\n") != std::string::npos
                                     ? "CREATE\t"
                                     : "REPLACE\t";
        EXPECT_EQ(std::string(record), kind + file + c.recordTail);
        EXPECT_EQ(readFile(file), c.installed);
        ASSERT_TRUE(installer.restoreIniEntry(record, &ui));
        EXPECT_EQ(qktest::fileExists(file) ? readFile(file) : "", c.before);
    }
}

// Names that the file would read back as others are refused before anything is written: a key
// holding '=' or blanks around it, one that reads as a comment or a section, a section holding
// ']' or blanks around it.
TEST_F(ProfileShortcutTest, IniNamesTheFileCannotKeepAreRefused) {
    const std::string file = dir.file("app.ini");
    writeFile(file, "[Plugins]\nOther=1\n");
    const struct {
        const char* section;
        const char* key;
    } cases[] = {{"Plugins", "Probe=X"}, {"Plugins", " Probe"},  {"Plugins", "Probe\t"},
                 {"Plugins", ";Probe"},  {"Plugins", "[Probe]"}, {"Plugins", ""},
                 {"Plug]ins", "Probe"},  {" Plugins", "Probe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        ui.calls.clear();
        EXPECT_FALSE(installer.applyIniEntry(file.c_str(), c.section, c.key, "v", 1, record,
                                             sizeof record, &ui, false));
        EXPECT_EQ(readFile(file), "[Plugins]\nOther=1\n");
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0].rfind("FAILED to create [" + std::string(c.section) + "]/" + c.key +
                                       " in " + file + " (",
                                   0),
                  0u)
            << lines()[0];
    }
}

// Install and uninstall of an entry leave the file's bytes as they were: a section after a
// byte-order mark is found (no second one is appended), a section the install made goes, LF
// files stay LF, quotes come back on restore.
TEST_F(ProfileShortcutTest, IniInstallAndUninstallGiveTheFileBackByteForByte) {
    struct Case {
        const char* before;
        const char* installed;
        const char* recordTail; // the record after the file name
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF[Paths]\r\nOther=1\r\n", "\xEF\xBB\xBF[Paths]\r\nOther=1\r\nRoot=new\r\n",
         "\tPaths\tRoot\tnew"},
        {"[A]\na=1", "[A]\na=1\n[Paths]\nRoot=new", "\tPaths\tRoot\tnew\tNEWSECTION"},
        {"", "[Paths]\r\nRoot=new\r\n", "\tPaths\tRoot\tnew\tNEWSECTION"},
        {"[Paths]\nRoot=\"C:\\Old Dir\"\n", "[Paths]\nRoot=new\n",
         "\tPaths\tRoot\t\"C:\\Old Dir\""},
        {"[Paths]\n", "[Paths]\nRoot=new\n", "\tPaths\tRoot\tnew"},
    };
    const std::string file = dir.file("app.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        writeFile(file, c.before);
        ui.calls.clear();
        ASSERT_TRUE(installer.applyIniEntry(file.c_str(), "Paths", "Root", "new", 1, record,
                                            sizeof record, &ui, false));
        const std::string kind =
            std::string(c.before).find("Root=") == std::string::npos ? "CREATE\t" : "REPLACE\t";
        EXPECT_EQ(std::string(record), kind + file + c.recordTail);
        EXPECT_EQ(readFile(file), c.installed);
        ASSERT_TRUE(installer.restoreIniEntry(record, &ui));
        EXPECT_EQ(readFile(file), c.before);
    }
}

// A file the install made goes with its entry, unless someone has written to it since.
TEST_F(ProfileShortcutTest, IniFileTheInstallMadeGoesWithIt) {
    const std::string file = dir.file("new.ini");
    ASSERT_TRUE(installer.applyIniEntry(file.c_str(), "Paths", "Root", "new", 1, record,
                                        sizeof record, &ui, false));
    EXPECT_EQ(std::string(record), "CREATE\t" + file + "\tPaths\tRoot\tnew\tNEWSECTION\tNEWFILE");
    const std::string created = record;
    ASSERT_TRUE(installer.restoreIniEntry(created.c_str(), &ui));
    EXPECT_FALSE(qktest::fileExists(file));

    ASSERT_TRUE(installer.applyIniEntry(file.c_str(), "Paths", "Root", "new", 1, record,
                                        sizeof record, &ui, false));
    ASSERT_TRUE(os::writeProfileString(file.c_str(), "Theirs", "k", "v"));
    ASSERT_TRUE(installer.restoreIniEntry(record, &ui));
    EXPECT_EQ(readFile(file), "[Theirs]\r\nk=v\r\n");
}

// The restore says what the file holds afterwards: a key that still reads was not removed.
TEST_F(ProfileShortcutTest, IniRestoreReportsWhatTheFileHolds) {
    const std::string file = dir.file("dup.ini");
    writeFile(file, "[S]\nk=mine\nk=theirs\n");
    EXPECT_FALSE(installer.restoreIniEntry(("CREATE\t" + file + "\tS\tk\tmine").c_str(), &ui));
    EXPECT_EQ(readFile(file), "[S]\nk=theirs\n");
    EXPECT_EQ(lines(), std::vector<std::string>{"FAILED to remove [S]/k in " + file});
    // A section the install made keeps lines someone added since.
    writeFile(file, "[S]\nk=mine\nadded=1\n");
    EXPECT_TRUE(
        installer.restoreIniEntry(("CREATE\t" + file + "\tS\tk\tmine\tNEWSECTION").c_str(), &ui));
    EXPECT_EQ(readFile(file), "[S]\nadded=1\n");
}

TEST_F(ProfileShortcutTest, IniPathAlreadyListedAndOtherModes) {
    std::filesystem::create_directories(dir.file("bin"));
    const std::string file = dir.file("p.ini");
    writeFile(file, "[S]\nA=\nB=" + dir.file("bin") + "\n");
    ASSERT_TRUE(installer.applyIniEntry(file.c_str(), "S", "C", (dir.path() + "\\bin\\").c_str(), 1,
                                        record, sizeof record, &ui, true));
    EXPECT_STREQ(record, "NONE");
    std::strcpy(record, "untouched");
    ASSERT_TRUE(
        installer.applyIniEntry(file.c_str(), "S", "C", "v", 2, record, sizeof record, &ui, false));
    EXPECT_STREQ(record, "untouched");
    EXPECT_TRUE(installer.restoreIniEntry("NONE", &ui));
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(readFile(file), "[S]\nA=\nB=" + dir.file("bin") + "\n");
    // A file that cannot be written fails and reports it.
    const std::string bad = dir.file("missing/x.ini");
    EXPECT_FALSE(
        installer.applyIniEntry(bad.c_str(), "S", "K", "v", 1, record, sizeof record, &ui, false));
    EXPECT_EQ(lines(), (std::vector<std::string>{"FAILED to create [S]/K in " + bad}));
}

TEST_F(ProfileShortcutTest, ShortcutsAreMadeRecordedAndRemoved) {
    const std::string link = dir.path() + "\\Tool.lnk";
    ASSERT_TRUE(installer.createShortcut(Installer::kShortcutFile, link.c_str(), "/opt/tool",
                                         "Tool", "-x", "/opt", record, sizeof record, &ui));
    EXPECT_EQ(readFile(dir.file("Tool.lnk")),
              "[Desktop Entry]\nType=Application\nName=Tool\nComment=Tool\nExec=/opt/tool "
              "-x\nPath=/opt\n");
    // The record holds the sum of what was made.
    EXPECT_EQ(std::string(record),
              "CREATE\t" + link + "\t" +
                  actionlog::sumField(actionlog::contentSum(readFile(dir.file("Tool.lnk")))));
    const std::string url = dir.file("Site.url");
    ASSERT_TRUE(installer.createShortcut(Installer::kShortcutUrl, url.c_str(), "quon.example",
                                         "Site", nullptr, nullptr, record, sizeof record, &ui));
    EXPECT_NE(readFile(url).find("URL=http://quon.example\n"), std::string::npos);

    ASSERT_TRUE(installer.removeShortcut(("CREATE\t" + link).c_str(), &ui));
    EXPECT_FALSE(qktest::fileExists(dir.file("Tool.lnk")));
    // Gone already (an uninstall run again): nothing to undo, no line.
    EXPECT_TRUE(installer.removeShortcut(("CREATE\t" + link).c_str(), &ui));
    EXPECT_TRUE(installer.removeShortcut("NONE", &ui));
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"Create shortcut " + link, "Create shortcut " + url,
                                        "Remove shortcut " + link}));
}

TEST_F(ProfileShortcutTest, ShortcutFailures) {
    std::strcpy(record, "untouched");
    const std::string bad = dir.file("none/x.lnk");
    EXPECT_FALSE(installer.createShortcut(Installer::kShortcutFile, bad.c_str(), "/t", "d", nullptr,
                                          nullptr, record, sizeof record, &ui));
    EXPECT_STREQ(record, "untouched");
    EXPECT_FALSE(installer.createShortcut(9, dir.file("k.lnk").c_str(), "/t", "d", nullptr, nullptr,
                                          record, sizeof record, &ui));
    // A record that would not fit: nothing is made.
    char tiny[8];
    EXPECT_FALSE(installer.createShortcut(Installer::kShortcutFile, dir.file("y.lnk").c_str(), "/t",
                                          "d", nullptr, nullptr, tiny, sizeof tiny, &ui));
    EXPECT_FALSE(qktest::fileExists(dir.file("y.lnk")));
    // The uninstall kind needs the uninstall command, which needs a description; without it
    // nothing is made and the line says so.
    EXPECT_FALSE(installer.createShortcut(Installer::kShortcutUninstall, dir.file("u.lnk").c_str(),
                                          nullptr, "Uninstall", nullptr, nullptr, record,
                                          sizeof record, &ui));
    EXPECT_FALSE(qktest::fileExists(dir.file("u.lnk")));
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"FAILED to create shortcut " + bad,
                                        "FAILED to create shortcut " + dir.file("y.lnk"),
                                        "FAILED to create shortcut " + dir.file("u.lnk")}));
}

} // namespace
