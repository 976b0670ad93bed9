/*
 * Tests how default values reach the variable table. readDefValues walks a description's DefValues
 * element and sets a variable from each usable Value: either its literal text with $NAME
 * references expanded, or a value read from a scripted registry rooted in a temporary folder.
 * initDefaultValues on a scripted installer reads the description's DefValues first and then a
 * configuration file's over them. The fixtures record the installer's platform calls and the front
 * end's messages, so the tests also check which calls each path makes. Variables are compared in
 * the table's own record order.
 */
#include "installer/engine/model/DefaultValues.h"

#include "platform/os/Registry.h"

#include "TempDir.h"
#include "tests/installer/engine/RecordingUiHandler.h"
#include "tests/installer/engine/ScriptedInstaller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Lists the records in the table's order, so a comparison also checks that a variable set twice
// keeps one place and that a skipped element leaves no record.
Pairs pairsOf(const VariableTable& vars) {
    Pairs out;
    for (const VariableRecord& r : vars.records())
        out.emplace_back(r.name, r.value);
    return out;
}

class DefaultValuesTest : public ::testing::Test {
protected:
    // Points the registry at the temporary folder before any key is made. The values cover the
    // cases the registry tests read: a doubled separator, the key's default, an expandable string,
    // a 300-character text, a DWORD, a string without its NUL and a 9000-character one.
    void SetUp() override {
        ::setenv("QK_REGISTRY_ROOT", dir.file("registry").c_str(), 1);
        os::RegistryKey key;
        ASSERT_EQ(
            key.create(os::RegistryHive::LocalMachine, "Software\\Quon\\Kit", os::KEY_ALL_ACCESS),
            0u);
        // The doubled backslash reads back as one, so DIR becomes C:\Quon\Kit.
        key.setString("InstallDir", "C:\\Quon\\\\Kit");
        key.setString(nullptr, "default of the key");
        // Stored as an expandable string, yet read back with %ROOT% left as it is.
        key.setString("Expand", "%ROOT%\\x", os::REG_EXPAND_SZ);
        // Read back cut to its first 255 characters.
        key.setString("Long", std::string(300, 'r').c_str());
        const uint32_t number = 7;
        key.setValue("Number", os::REG_DWORD, &number, 4);
        // Three bytes with no terminating NUL, read back as abc.
        key.setValue("Unterminated", os::REG_SZ, "abc", 3);
        // Too long to be read, so an element naming it leaves its variable unset.
        key.setString("Huge", std::string(9000, 'h').c_str());
        os::RegistryKey user;
        ASSERT_EQ(user.create(os::RegistryHive::CurrentUser, "Env", os::KEY_ALL_ACCESS), 0u);
        user.setString("Path", "D:\\user");
    }
    void TearDown() override { ::unsetenv("QK_REGISTRY_ROOT"); }

    // readDefValues over a DefValues element holding `values`.
    int read(const std::string& values) {
        XmlDocument document;
        document.parseXml(("<Root><DefValues>" + values + "</DefValues></Root>").c_str());
        return readDefValues(document, vars);
    }

    qktest::TempDir dir;
    VariableTable vars;
};

TEST_F(DefaultValuesTest, LiteralValuesWithDollarNames) {
    EXPECT_EQ(read(R"(<Value Name="A" DataType="value">alpha</Value>
                      <Value Name="B" DataType="Value">beta</Value>
                      <Value Name="AB" DataType="value">$A$B</Value>
                      <Value Name="BIN" DataType="value">$A/bin</Value>
                      <Value Name="MIX" DataType="VALUE">x$B_2y</Value>
                      <Value Name="SPACE" DataType="value">$ A</Value>
                      <Value Name="GONE" DataType="value">$NOPE!</Value>
                      <Value Name="EMPTY" DataType="value"></Value>
                      <Value Name="END" DataType="value">cost $</Value>)"),
              0);
    // MIX, SPACE, GONE and END are missing because a reference to an undefined variable drops the
    // whole element. Here those are $B_2, the empty name and $NOPE, which shows an underscore
    // counts as part of a name, while a slash, a backslash, a blank or ! ends it.
    EXPECT_EQ(pairsOf(vars), (Pairs{{"A", "alpha"},
                                    {"B", "beta"},
                                    {"AB", "alphabeta"},
                                    {"BIN", "alpha/bin"},
                                    {"EMPTY", ""}}));
    // With a variable of the empty name, "$" alone stands for it.
    vars.set("", "E");
    EXPECT_EQ(read(R"(<Value Name="SPACE" DataType="value">$ A</Value>)"), 0);
    char value[16];
    ASSERT_GE(vars.get("SPACE", value, sizeof value), 0);
    // The blank after $ ends the empty name, and the rest of the text is kept.
    EXPECT_STREQ(value, "E A");
}

TEST_F(DefaultValuesTest, RegistryValues) {
    // Hive names and data types match in any case, the key path accepts / and any case, and an
    // empty element text reads the key's default value.
    EXPECT_EQ(read(R"(<Value Name="DIR" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Quon\Kit">InstallDir</Value>
                      <Value Name="SLASHED" DataType="Registry" RegPlace="hkey_local_machine"
                             RegKey="software/quon/KIT">installdir</Value>
                      <Value Name="DEFAULT" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Quon\Kit"></Value>
                      <Value Name="EXPAND" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Quon\Kit">Expand</Value>
                      <Value Name="LONG" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Quon\Kit">Long</Value>
                      <Value Name="RAW" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Quon\Kit">Unterminated</Value>
                      <Value Name="USER" DataType="registry" RegPlace="HKEY_CURRENT_USER"
                             RegKey="Env">Path</Value>
                      <Value Name="USE" DataType="value">$DIR\bin</Value>)"),
              0);
    // USE reads DIR, which an earlier element of the same document set from the registry, so
    // elements are applied in document order.
    EXPECT_EQ(pairsOf(vars), (Pairs{{"DIR", "C:\\Quon\\Kit"},
                                    {"SLASHED", "C:\\Quon\\Kit"},
                                    {"DEFAULT", "default of the key"},
                                    {"EXPAND", "%ROOT%\\x"},
                                    {"LONG", std::string(255, 'r')},
                                    {"RAW", "abc"},
                                    {"USER", "D:\\user"},
                                    {"USE", "C:\\Quon\\Kit\\bin"}}));
}

TEST_F(DefaultValuesTest, UnusableValueElementsLeaveTheVariableAlone) {
    vars.set("KEEP", "old");
    // Each element fails a different way: a missing key, an unknown hive, no RegPlace, a missing
    // value, a DWORD, a value too long, an unknown data type, no name, or no data type. None of
    // them makes the document an error.
    EXPECT_EQ(read(R"(<Value Name="KEEP" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Missing">InstallDir</Value>
                      <Value Name="KEEP" DataType="registry" RegPlace="HKEY_NOWHERE"
                             RegKey="Software\Quon\Kit">InstallDir</Value>
                      <Value Name="KEEP" DataType="registry" RegKey="Software\Quon\Kit">x</Value>
                      <Value Name="KEEP" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Quon\Kit">NoSuchValue</Value>
                      <Value Name="KEEP" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Quon\Kit">Number</Value>
                      <Value Name="KEEP" DataType="registry" RegPlace="HKEY_LOCAL_MACHINE"
                             RegKey="Software\Quon\Kit">Huge</Value>
                      <Value Name="KEEP" DataType="number">1</Value>
                      <Value DataType="value">nameless</Value>
                      <Value Name="KEEP">no type</Value>)"),
              0);
    // KEEP holds its old value and the nameless element adds no record.
    EXPECT_EQ(pairsOf(vars), (Pairs{{"KEEP", "old"}}));
}

TEST_F(DefaultValuesTest, OrderNestingAndTheElementSearch) {
    // The nested lowercase element counts: the search goes below DefValues' direct children and
    // matches Value and its attributes in any case, while Other is passed over.
    EXPECT_EQ(read(R"(<Value Name="X" DataType="value">first</Value>
                      <Group><value name="X" datatype="value">nested</value></Group>
                      <Other Name="Y" DataType="value">not a Value</Other>
                      <Value Name="Z" DataType="value">$X!</Value>)"),
              0);
    // X appears once because its second setting replaced the value in place, and Z, read after it,
    // sees the new one.
    EXPECT_EQ(pairsOf(vars), (Pairs{{"X", "nested"}, {"Z", "nested!"}}));
    // The DefValues element is found by its exact name only, the first one counting.
    XmlDocument document;
    document.parseXml("<R><defvalues><Value Name=\"A\" DataType=\"value\">1</Value></defvalues>"
                      "</R>");
    // -1 when no DefValues element is found.
    EXPECT_EQ(readDefValues(document, vars), -1);
    XmlDocument twice;
    twice.parseXml("<R><DefValues></DefValues><DefValues><Value Name=\"B\" DataType=\"value\">"
                   "2</Value></DefValues></R>");
    EXPECT_EQ(readDefValues(twice, vars), 0);
    // The second DefValues is never read, so B stays unset.
    EXPECT_EQ(vars.get("B", nullptr, 0), -1);
}

// A name of nothing but blanks could not be read back from the action log: the document is
// refused at the first such Value, whatever its data type.
TEST_F(DefaultValuesTest, ANameOfBlanksRefusesTheDocument) {
    for (const char* name : {"", " ", " \t "}) {
        SCOPED_TRACE(std::string("[") + name + "]");
        // A fresh table for each name, so the record list holds only what this document set.
        vars = VariableTable();
        EXPECT_EQ(read(std::string(R"(<Value Name="A" DataType="value">1</Value>)") +
                       "<Value Name=\"" + name + "\" DataType=\"value\">x</Value>" +
                       R"(<Value Name="B" DataType="value">2</Value>)"),
                  kBlankName);
        // A, read before the blank name, stays set; B, after it, is never read.
        EXPECT_EQ(pairsOf(vars), (Pairs{{"A", "1"}}));
        // A registry element with a blank name is refused in the same way.
        EXPECT_EQ(read(std::string("<Value Name=\"") + name +
                       "\" DataType=\"registry\" RegPlace=\"HKEY_CURRENT_USER\" "
                       "RegKey=\"Env\">Path</Value>"),
                  kBlankName);
    }
    // Without a data type the element does nothing, whatever its name.
    EXPECT_EQ(read(R"(<Value Name="">x</Value>)"), 0);
    // A name that only starts with a blank is accepted.
    EXPECT_EQ(read(R"(<Value Name=" A" DataType="value">x</Value>)"), 0);
}

TEST_F(DefaultValuesTest, ABuiltTextIsCutAt1023Characters) {
    vars.set("V", std::string(255, 'v').c_str());
    // Five copies of V make 1275 characters, and the stored W reads back as its first 255, the
    // same limit LONG showed.
    EXPECT_EQ(read(R"(<Value Name="W" DataType="value">$V$V$V$V$V</Value>)"), 0);
    char value[300];
    ASSERT_GE(vars.get("W", value, sizeof value), 0);
    EXPECT_EQ(std::string(value), std::string(255, 'v'));
}

// initDefaultValues over an installer whose description and configuration file are given.
class InitDefaultValuesTest : public ::testing::Test {
protected:
    // Parses into the description document that initDefaultValues reads.
    void description(const char* text) { installer.description().document().parseXml(text); }
    std::string configFile(const std::string& text) {
        const std::string path = dir.file("config.xml");
        qktest::writeFile(path, text);
        return path;
    }
    std::string value(const char* name) {
        char buffer[256];
        return installer.getVariable(name, buffer, sizeof buffer) < 0 ? "<none>" : buffer;
    }

    qktest::TempDir dir;
    qktest::ScriptedInstaller installer;
    qktest::RecordingUiHandler ui;
};

// Sets DIR and OPT, so each test can check which of them a configuration file overrides.
const char* const kDescription = R"(<DravoGroupInstallation><DefValues>
    <Value Name="DIR" DataType="value">C:\Quon</Value>
    <Value Name="OPT" DataType="value">1</Value>
  </DefValues></DravoGroupInstallation>)";

TEST_F(InitDefaultValuesTest, TheConfigurationFileOverridesTheDescription) {
    description(kDescription);
    installer.configFilePath = configFile(R"(<Config><DefValues>
        <Value Name="DIR" DataType="value">D:\Elsewhere</Value>
        <Value Name="NEW" DataType="value">$OPT$DIR</Value>
      </DefValues></Config>)");
    // NEW joins OPT from the description with DIR from the configuration file, so the file's
    // elements are read after the description's, into the same table.
    EXPECT_EQ(installer.initDefaultValues(&ui), 0);
    EXPECT_EQ(value("DIR"), "D:\\Elsewhere");
    EXPECT_EQ(value("OPT"), "1");
    EXPECT_EQ(value("NEW"), "1D:\\Elsewhere");
    // The path is asked for once, with a 512-byte buffer, and nothing is shown to the user.
    EXPECT_EQ(installer.calls, std::vector<std::string>{"getConfigFilePath(512)"});
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(InitDefaultValuesTest, AMissingConfigurationFileIsPassedOver) {
    description(kDescription);
    installer.configFilePath = dir.file("missing.xml");
    EXPECT_EQ(installer.initDefaultValues(&ui), 0);
    EXPECT_EQ(value("DIR"), "C:\\Quon");
    // An empty path is passed over in the same way.
    installer.configFilePath.clear();
    EXPECT_EQ(installer.initDefaultValues(&ui), 0);
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(InitDefaultValuesTest, ARequiredConfigurationFileMustLoad) {
    description(kDescription);
    installer.configFilePath = dir.file("missing.xml");
    installer.configFileRequired = true;
    // Only a required file stops the run when missing, and it shows one message box of kind 1.
    EXPECT_EQ(installer.initDefaultValues(&ui), -1);
    EXPECT_EQ(ui.calls, std::vector<std::string>{"messageBox(Configuration file not found. "
                                                 "Installation cannot continue., 1)"});
}

TEST_F(InitDefaultValuesTest, MissingDefValuesFail) {
    description("<DravoGroupInstallation><ProductDesc/></DravoGroupInstallation>");
    installer.configFilePath = configFile("<Config><DefValues></DefValues></Config>");
    EXPECT_EQ(installer.initDefaultValues(&ui), -1);
    // The description's DefValues is read first; without it the run fails before the configuration
    // path is asked for.
    EXPECT_TRUE(installer.calls.empty()); // the configuration file is not asked for

    qktest::ScriptedInstaller second;
    second.description().document().parseXml(kDescription);
    second.configFilePath = configFile("<Config><Values></Values></Config>");
    // A configuration file that loads but lacks DefValues also fails, without any message.
    EXPECT_EQ(second.initDefaultValues(&ui), -1);
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(InitDefaultValuesTest, AnUninstallReadsOnlyTheDescription) {
    description(kDescription);
    const std::string log = dir.file("action.log");
    qktest::writeFile(log, "C:\\uninstall.xml\r\n");
    // The action log's first line names the uninstall description, and the log is loaded as the
    // archive with the last argument 1.
    ASSERT_EQ(installer.loadPayloadArchive(log.c_str(), 0, 1), 0);
    installer.configFilePath = configFile(
        "<Config><DefValues><Value Name=\"DIR\" DataType=\"value\">D:</Value></DefValues>"
        "</Config>");
    EXPECT_EQ(installer.initDefaultValues(&ui), 0);
    EXPECT_EQ(value("DIR"), "C:\\Quon");
    // DIR keeps the description's value, and the configuration path is never asked for.
    EXPECT_TRUE(installer.calls.empty());
}

} // namespace
