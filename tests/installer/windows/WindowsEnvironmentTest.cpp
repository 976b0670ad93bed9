#include "WindowsFixture.h"

#include <filesystem>
#include <tuple>

namespace {

using os::RegistryHive;

class EnvironmentTest : public qktest::WindowsFixture {
protected:
    void setVariable(const char* name, const std::string& value, uint32_t type = os::REG_SZ) {
        os::RegistryKey key;
        ASSERT_EQ(key.create(RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                             os::KEY_ALL_ACCESS),
                  os::ERROR_SUCCESS);
        ASSERT_EQ(key.setString(name, value.c_str(), type), os::ERROR_SUCCESS);
    }
    // The value, "<absent>" when it does not exist; *type receives its type.
    std::string variable(const char* name, uint32_t* type = nullptr) {
        os::RegistryKey key;
        if (key.open(RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey, os::KEY_READ) !=
            os::ERROR_SUCCESS)
            return "<absent>";
        char data[4096] = {};
        uint32_t size = sizeof data;
        uint32_t t = 0;
        if (key.queryValue(name, &t, data, &size) != os::ERROR_SUCCESS)
            return "<absent>";
        if (type)
            *type = t;
        return data;
    }
    bool apply(const char* name, const char* value, int mode, bool isPath = false) {
        std::memset(record, 0, sizeof record);
        return installer.applyEnvironmentVariable(name, value, mode, record, sizeof record, &ui,
                                                  isPath);
    }

    WindowsInstaller installer;
    char record[2048];
};

TEST_F(EnvironmentTest, AppendAndInsertRecordTheAddedTextAndRestoreTakesItOut) {
    struct Case {
        int mode;
        const char* after;
        const char* record;
    };
    const Case cases[] = {
        {Installer::kEnvAppend, "C:\\A;C:\\B;C:\\Tools", "ADD\tPATHX\t;C:\\Tools"},
        {Installer::kEnvInsert, "C:\\Tools;C:\\A;C:\\B", "ADD\tPATHX\tC:\\Tools;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        setVariable("PATHX", "C:\\A;C:\\B");
        ui.calls.clear();
        ASSERT_TRUE(apply("PATHX", "C:\\Tools", c.mode));
        EXPECT_STREQ(record, c.record);
        EXPECT_EQ(variable("PATHX"), c.after);
        ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
        EXPECT_EQ(variable("PATHX"), "C:\\A;C:\\B");
        EXPECT_EQ(lines(), (std::vector<std::string>{"Add to PATHX", "Erase from PATHX"}));
        // Each line follows a pump.
        EXPECT_EQ(ui.calls.front(), "fileProgress(null, null, 0, 0)");
    }
}

TEST_F(EnvironmentTest, AppendToAbsentVariableCreatesItAndUninstallRemovesIt) {
    ASSERT_TRUE(apply("NEWVAR", "C:\\Tools", Installer::kEnvAppend));
    EXPECT_STREQ(record, "ADD\tNEWVAR\tC:\\Tools");
    EXPECT_EQ(variable("NEWVAR"), "C:\\Tools");
    ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
    EXPECT_EQ(variable("NEWVAR"), "<absent>");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Add to NEWVAR", "Erase from NEWVAR"}));
    // A variable that has gone holds nothing of the installation: as it was, no line.
    EXPECT_TRUE(installer.restoreEnvironmentVariable("ADD\tGONE\tx", &ui));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Add to NEWVAR", "Erase from NEWVAR"}));
}

// The restore of an ADD record removes exactly the elements that were added, as whole elements
// wherever they stand now (another program may have added its own around them); the added text
// inside another element is never cut out.
TEST_F(EnvironmentTest, EraseTakesOnlyTheAddedElementsFromTheirPlace) {
    struct Case {
        const char* value; // at uninstall time
        const char* added; // the record's third field
        const char* after;
        bool erased;
    };
    const Case cases[] = {
        // the added text inside an element is not an element: nothing goes
        {"X;C:\\Ab", ";C:\\A", "X;C:\\Ab", false},
        // another program appended behind the install's element
        {"C:\\B;C:\\A;D", ";C:\\A", "C:\\B;D", true},
        {"C:\\A;C:\\A", ";C:\\A", "C:\\A", true},
        {"C:\\A", ";C:\\A", "", true}, // an appended element leaves the value it found
        {"C:\\Tools;C:\\A", "C:\\Tools;", "C:\\A", true},
        // the whole element goes, not a match inside a longer element before it
        {"C:\\Toolsx;C:\\Tools;C:\\A", "C:\\Tools;", "C:\\Toolsx;C:\\A", true},
        {"C:\\A;C:\\Tools;C:\\B", "C:\\Tools;", "C:\\A;C:\\B", true},
        {"C:\\Toolsx;C:\\A", "C:\\Tools;", "C:\\Toolsx;C:\\A", false},
        // the last of two equal elements goes for an appended one, the first for an inserted one
        {"C:\\A;X;C:\\A;Y", ";C:\\A", "C:\\A;X;Y", true},
        {"Y;C:\\A;X;C:\\A", "C:\\A;", "Y;X;C:\\A", true},
        {"a;b;x;c", ";b;c", "a;b;x;c", false},
        {"C:\\New", "C:\\New", "<absent>", true},
        {"C:\\New;C:\\Later", "C:\\New", "C:\\Later", true},
        {"C:\\Newer", "C:\\New", "C:\\Newer", false},
        {"a;b;c", ";b;c", "a", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " - " + c.added);
        setVariable("PATHX", c.value);
        ui.calls.clear();
        // Where the installation's elements are gone already, nothing is left to undo: the
        // value stays, which is no failure and takes no line.
        EXPECT_TRUE(installer.restoreEnvironmentVariable(
            (std::string("ADD\tPATHX\t") + c.added).c_str(), &ui));
        EXPECT_EQ(variable("PATHX"), c.after);
        EXPECT_EQ(lines(), c.erased ? std::vector<std::string>{"Erase from PATHX"}
                                    : std::vector<std::string>{});
    }
    // Run again after the first undo: the variable (made by the installation) is gone, and so
    // is a created one: as they were.
    ui.calls.clear();
    EXPECT_TRUE(installer.restoreEnvironmentVariable("ADD\tGONEX\tC:\\New", &ui));
    EXPECT_TRUE(installer.restoreEnvironmentVariable("CREATE\tGONEX", &ui));
    EXPECT_EQ(variable("GONEX"), "<absent>");
    EXPECT_EQ(lines(), std::vector<std::string>{});
}

TEST_F(EnvironmentTest, PathAlreadyListedChangesNothing) {
    std::filesystem::create_directories(dir.file("tools"));
    const std::string tools = dir.file("tools");
    const std::string present = "C:\\A;\"" + tools + "\";;C:\\B";
    setVariable("PATHX", present);
    ASSERT_TRUE(apply("PATHX", (dir.path() + "\\tools").c_str(), Installer::kEnvAppend, true));
    EXPECT_STREQ(record, "NONE");
    ASSERT_TRUE(apply("PATHX", ("\"" + tools + "/\"").c_str(), Installer::kEnvInsert, true));
    EXPECT_STREQ(record, "NONE");
    EXPECT_EQ(variable("PATHX"), present);
    EXPECT_TRUE(lines().empty());
    // Without isPath the same value is added.
    ASSERT_TRUE(apply("PATHX", tools.c_str(), Installer::kEnvAppend, false));
    EXPECT_EQ(variable("PATHX"), present + ";" + tools);
    EXPECT_TRUE(std::filesystem::is_empty(tools)); // no probe left behind
}

// A value comes back with its type and its text to the last byte: an expanding value stays
// expanding (after a Replace and after an Append or Insert, which keep the type while the value
// is installed), and a value that ends in blanks keeps them. The record carries the type in a
// field of its own at its end only where it is needed.
TEST_F(EnvironmentTest, AValueComesBackWithItsTypeAndItsText) {
    struct Case {
        const char* what;
        const char* before;
        uint32_t type;
        int mode;
        const char* record;
        const char* installed;
    } cases[] = {
        {"replace an expanding value", "%SystemRoot%\\x", os::REG_EXPAND_SZ, Installer::kEnvReplace,
         "REPLACE\tROOTX\t%SystemRoot%\\x\tREG_EXPAND_SZ", "D:\\new"},
        {"replace a plain value", "C:\\x", os::REG_SZ, Installer::kEnvReplace,
         "REPLACE\tROOTX\tC:\\x", "D:\\new"},
        {"replace a value ending in blanks", "abc  ", os::REG_SZ, Installer::kEnvReplace,
         "REPLACE\tROOTX\tabc  \tREG_SZ", "D:\\new"},
        {"append to an expanding value", "%A%;%B%", os::REG_EXPAND_SZ, Installer::kEnvAppend,
         "ADD\tROOTX\t;D:\\new\tREG_EXPAND_SZ", "%A%;%B%;D:\\new"},
        {"insert into an expanding value", "%A%", os::REG_EXPAND_SZ, Installer::kEnvInsert,
         "ADD\tROOTX\tD:\\new;\tREG_EXPAND_SZ", "D:\\new;%A%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setVariable("ROOTX", c.before, c.type);
        ASSERT_TRUE(apply("ROOTX", "D:\\new", c.mode));
        EXPECT_STREQ(record, c.record);
        uint32_t type = 0;
        EXPECT_EQ(variable("ROOTX", &type), c.installed);
        EXPECT_EQ(type, c.mode == Installer::kEnvReplace ? os::REG_SZ : c.type);
        // As the uninstall reads it: the line's trailing blanks are cut.
        std::string line = record;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        ASSERT_TRUE(installer.restoreEnvironmentVariable(line.c_str(), &ui));
        EXPECT_EQ(variable("ROOTX", &type), c.before);
        EXPECT_EQ(type, c.type);
    }

    ASSERT_TRUE(apply("FRESH", "v", Installer::kEnvReplace));
    EXPECT_STREQ(record, "CREATE\tFRESH");
    ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
    EXPECT_EQ(variable("FRESH"), "<absent>");
    // Records written before the type field: the previous value is the rest of the line.
    setVariable("OLDX", "now");
    ASSERT_TRUE(installer.restoreEnvironmentVariable("REPLACE\tOLDX\tC:\\was\\there", &ui));
    uint32_t type = 0;
    EXPECT_EQ(variable("OLDX", &type), "C:\\was\\there");
    EXPECT_EQ(type, os::REG_SZ);
}

// Whatever the user's value holds, and whatever the package's name and value are, the record
// carries it and the uninstall gives it back: a tab or a line break in the value, a name that
// ends in a blank over an empty value, an Insert whose text begins with ';', a value that is no
// text. Records that a plain line could not carry are escaped; the others keep their form.
TEST_F(EnvironmentTest, EveryValueComesBackThroughItsRecord) {
    struct Case {
        const char* what;
        const char* name;
        std::string before; // "<absent>" for none
        uint32_t type;
        int mode;
        const char* value;
        const char* record;
        const char* installed;
    } cases[] = {
        {"replace a value with a tab", "TABX", "a\tb", os::REG_SZ, Installer::kEnvReplace, "new",
         "REPLACE\tTABX\ta%09b\tESCAPED", "new"},
        {"append to a value with a tab", "TABX", "a\tb", os::REG_SZ, Installer::kEnvAppend, "new",
         "ADD\tTABX\t;new", "a\tb;new"},
        {"insert into a value with a line break", "TABX", "a\r\nb", os::REG_SZ,
         Installer::kEnvInsert, "new", "ADD\tTABX\tnew;", "new;a\r\nb"},
        {"replace an empty value under a name ending in a blank", "NAMEX ", "", os::REG_SZ,
         Installer::kEnvReplace, "new", "REPLACE\tNAMEX \t%\tESCAPED", "new"},
        {"create under a name ending in a blank", "NAMEX ", "<absent>", os::REG_SZ,
         Installer::kEnvReplace, "new", "CREATE\tNAMEX \tESCAPED", "new"},
        {"insert a text beginning with ';'", "SEMIX", "a", os::REG_SZ, Installer::kEnvInsert, ";x",
         "ADD\tSEMIX\t;x;\tINSERT", ";x;a"},
        {"append a text ending in ';'", "SEMIX", "a", os::REG_SZ, Installer::kEnvAppend, "x;",
         "ADD\tSEMIX\t;x;", "a;x;"},
        {"make a variable of a text ending in ';'", "SEMIX", "<absent>", os::REG_SZ,
         Installer::kEnvAppend, "x;", "ADD\tSEMIX\tx;\tNEW", "x;"},
        {"make a variable of a text beginning with ';'", "SEMIX", "<absent>", os::REG_SZ,
         Installer::kEnvInsert, ";x", "ADD\tSEMIX\t;x\tNEW", ";x"},
        {"a value of percent signs", "PCTX", "%A%", os::REG_SZ, Installer::kEnvReplace, "new",
         "REPLACE\tPCTX\t%A%", "new"},
        {"replace a value with a tab and a percent sign", "PCTX", "%A%\t", os::REG_EXPAND_SZ,
         Installer::kEnvReplace, "new", "REPLACE\tPCTX\t%25A%25%09\tREG_EXPAND_SZ\tESCAPED", "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        os::RegistryKey key;
        ASSERT_EQ(key.create(RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                             os::KEY_ALL_ACCESS),
                  os::ERROR_SUCCESS);
        key.deleteValue(c.name);
        if (c.before != "<absent>")
            setVariable(c.name, c.before, c.type);
        ui.calls.clear();
        ASSERT_TRUE(apply(c.name, c.value, c.mode));
        EXPECT_STREQ(record, c.record);
        EXPECT_EQ(variable(c.name), c.installed);
        ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
        uint32_t type = 0;
        EXPECT_EQ(variable(c.name, &type), c.before);
        if (c.before != "<absent>") {
            EXPECT_EQ(type, c.type);
        }
        EXPECT_EQ(lines().size(), 2u);
        EXPECT_EQ(lines().back().find("FAILED"), std::string::npos) << lines().back();
    }
}

// A value that is no text comes back with its type and bytes after a Replace; text is not added
// to it.
TEST_F(EnvironmentTest, AValueThatIsNoTextIsReplacedAndRestoredOrLeft) {
    os::RegistryKey key;
    ASSERT_EQ(key.create(RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                         os::KEY_ALL_ACCESS),
              os::ERROR_SUCCESS);
    const uint32_t number = 0x2A;
    ASSERT_EQ(key.setValue("NUMX", os::REG_DWORD, &number, sizeof number), os::ERROR_SUCCESS);
    const char bytes[] = {'\0', '\x01', '\xff'};
    ASSERT_EQ(key.setValue("BINX", 77, bytes, sizeof bytes), os::ERROR_SUCCESS);

    ASSERT_TRUE(apply("NUMX", "text", Installer::kEnvReplace));
    EXPECT_STREQ(record, "REPLACE\tNUMX\t2a000000\tREG_DWORD");
    EXPECT_EQ(variable("NUMX"), "text");
    ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
    ASSERT_TRUE(apply("BINX", "text", Installer::kEnvReplace));
    EXPECT_STREQ(record, "REPLACE\tBINX\t0001ff\tREG_77");
    ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
    for (const auto& [name, type, data] :
         {std::tuple<const char*, uint32_t, std::string>{
              "NUMX", os::REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4)},
          {"BINX", 77u, std::string(bytes, sizeof bytes)}}) {
        char got[16] = {};
        uint32_t size = sizeof got;
        uint32_t t = 0;
        ASSERT_EQ(key.queryValue(name, &t, got, &size), os::ERROR_SUCCESS);
        EXPECT_EQ(t, type);
        EXPECT_EQ(std::string(got, size), data);
    }

    EXPECT_FALSE(apply("NUMX", "x", Installer::kEnvAppend));
    EXPECT_FALSE(apply("NUMX", "x", Installer::kEnvInsert));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Replace NUMX", "Restore NUMX", "Replace BINX",
                                                 "Restore BINX", "FAILED to add to NUMX",
                                                 "FAILED to add to NUMX"}));
    // A record that does not read whole changes nothing and says so.
    ui.calls.clear();
    EXPECT_FALSE(installer.restoreEnvironmentVariable("REPLACE\tNUMX\t2a0\tREG_DWORD", &ui));
    EXPECT_FALSE(installer.restoreEnvironmentVariable("REPLACE\tNUMX\tv\tOTHER", &ui));
    EXPECT_FALSE(installer.restoreEnvironmentVariable("ADD\tNUMX\t%1\tESCAPED", &ui));
    EXPECT_EQ(lines(), (std::vector<std::string>{"FAILED to restore NUMX", "FAILED to restore NUMX",
                                                 "FAILED to erase from NUMX"}));
}

TEST_F(EnvironmentTest, LongValuesAreNeitherTakenForAbsentNorCut) {
    const std::string longValue(3000, 'a');
    setVariable("BIG", longValue);
    char small[4096];
    ASSERT_TRUE(installer.applyEnvironmentVariable("BIG", "b", Installer::kEnvAppend, small,
                                                   sizeof small, nullptr, false));
    EXPECT_EQ(variable("BIG"), longValue + ";b");
    // A record that does not fit the caller's buffer changes nothing.
    char tiny[16];
    EXPECT_FALSE(installer.applyEnvironmentVariable("BIG", "c", Installer::kEnvReplace, tiny,
                                                    sizeof tiny, &ui, false));
    EXPECT_EQ(variable("BIG"), longValue + ";b");
    EXPECT_EQ(lines(), (std::vector<std::string>{"FAILED to replace BIG"}));
}

TEST_F(EnvironmentTest, OtherModesAndRecordKindsChangeNothing) {
    ASSERT_TRUE(apply("X", "v", 7));
    EXPECT_STREQ(record, "NONE");
    EXPECT_EQ(variable("X"), "<absent>");
    EXPECT_TRUE(installer.restoreEnvironmentVariable("NONE", &ui));
    EXPECT_TRUE(installer.restoreEnvironmentVariable("REPLACE\t", &ui));
    EXPECT_TRUE(installer.restoreEnvironmentVariable("", &ui));
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(installer.broadcastEnvironmentChange());
    // A variable that is gone already is as the uninstall leaves it: no failure, no line.
    EXPECT_TRUE(installer.restoreEnvironmentVariable("CREATE\tNOPE", &ui));
    EXPECT_TRUE(lines().empty());
}

} // namespace
