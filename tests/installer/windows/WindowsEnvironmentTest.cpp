#include "WindowsFixture.h"

#include <filesystem>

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
    // Erasing from a variable that has gone fails.
    EXPECT_FALSE(installer.restoreEnvironmentVariable("ADD\tGONE\tx", &ui));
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
        EXPECT_EQ(installer.restoreEnvironmentVariable(
                      (std::string("ADD\tPATHX\t") + c.added).c_str(), &ui),
                  c.erased);
        EXPECT_EQ(variable("PATHX"), c.after);
        EXPECT_EQ(lines(), (std::vector<std::string>{c.erased ? "Erase from PATHX"
                                                              : "FAILED to erase from PATHX"}));
    }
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

// A present value that a record could not carry whole is not changed.
TEST_F(EnvironmentTest, AValueWithATabIsNotChanged) {
    setVariable("TABX", "a\tb");
    EXPECT_FALSE(apply("TABX", "new", Installer::kEnvReplace));
    EXPECT_FALSE(apply("TABX", "new", Installer::kEnvAppend));
    EXPECT_EQ(variable("TABX"), "a\tb");
    EXPECT_EQ(lines(),
              (std::vector<std::string>{"FAILED to replace TABX", "FAILED to add to TABX"}));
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
    // Removing a variable that does not exist fails and says so.
    EXPECT_FALSE(installer.restoreEnvironmentVariable("CREATE\tNOPE", &ui));
    EXPECT_EQ(lines(), (std::vector<std::string>{"FAILED to remove NOPE"}));
}

} // namespace
