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

TEST_F(EnvironmentTest, AppendToAbsentVariableCreatesItAndUninstallLeavesItEmpty) {
    ASSERT_TRUE(apply("NEWVAR", "C:\\Tools", Installer::kEnvAppend));
    EXPECT_STREQ(record, "ADD\tNEWVAR\tC:\\Tools");
    EXPECT_EQ(variable("NEWVAR"), "C:\\Tools");
    ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
    EXPECT_EQ(variable("NEWVAR"), "");
    // Erasing from a variable that has gone fails.
    EXPECT_FALSE(installer.restoreEnvironmentVariable("ADD\tGONE\tx", &ui));
}

// The restore of an ADD record removes exactly the elements that were added, at their place.
// Before, the first match of the added text anywhere was cut out, even from inside an element.
TEST_F(EnvironmentTest, EraseTakesOnlyTheAddedElementsFromTheirPlace) {
    struct Case {
        const char* value; // at uninstall time
        const char* added; // the record's third field
        const char* after;
        bool erased;
    };
    const Case cases[] = {
        // was "Xb;C:\\A": the match inside an element was cut out
        {"X;C:\\Ab", ";C:\\A", "X;C:\\Ab", false},
        // was "C:\\B;D": no longer the last element, so not the one the install added
        {"C:\\B;C:\\A;D", ";C:\\A", "C:\\B;C:\\A;D", false},
        {"C:\\A;C:\\A", ";C:\\A", "C:\\A", true},
        {"C:\\A", ";C:\\A", "", true},
        {"C:\\Tools;C:\\A", "C:\\Tools;", "C:\\A", true},
        // was "C:\\Toolsx;C:\\A" and "C:\\A;C:\\B": matches inside and behind the first element
        {"C:\\Toolsx;C:\\Tools;C:\\A", "C:\\Tools;", "C:\\Toolsx;C:\\Tools;C:\\A", false},
        {"C:\\A;C:\\Tools;C:\\B", "C:\\Tools;", "C:\\A;C:\\Tools;C:\\B", false},
        {"C:\\New", "C:\\New", "", true},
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

TEST_F(EnvironmentTest, ReplaceRecordsThePreviousTextAndRestoresItAsPlainString) {
    setVariable("ROOTX", "%SystemRoot%\\x", os::REG_EXPAND_SZ);
    ASSERT_TRUE(apply("ROOTX", "D:\\new", Installer::kEnvReplace));
    EXPECT_STREQ(record, "REPLACE\tROOTX\t%SystemRoot%\\x");
    EXPECT_EQ(variable("ROOTX"), "D:\\new");
    ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
    uint32_t type = 0;
    EXPECT_EQ(variable("ROOTX", &type), "%SystemRoot%\\x");
    EXPECT_EQ(type, os::REG_SZ);

    ASSERT_TRUE(apply("FRESH", "v", Installer::kEnvReplace));
    EXPECT_STREQ(record, "CREATE\tFRESH");
    ASSERT_TRUE(installer.restoreEnvironmentVariable(record, &ui));
    EXPECT_EQ(variable("FRESH"), "<absent>");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Replace ROOTX", "Restore ROOTX", "Create FRESH",
                                                 "Remove FRESH"}));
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
