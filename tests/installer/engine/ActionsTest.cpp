/*
 * Runs action lists from XML descriptions through a scripted installer and compares the calls it
 * records. Together the cases pin which actions run and in what order, how their texts are
 * expanded, and that a skipped action is neither an error nor reported to the user.
 */
#include "installer/engine/Installer.h"

#include "RecordingUiHandler.h"
#include "ScriptedInstaller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

class ActionsTest : public ::testing::Test {
protected:
    // Returns only the installer's calls: every case expects runActions to return 0 and the UI to
    // get no calls, even when actions are skipped.
    Calls run(const std::string& actions, const char* element = "PostInstall") {
        installer.description().document().parseXml(
            ("<DravoGroupInstallation>" + actions + "</DravoGroupInstallation>").c_str());
        EXPECT_EQ(installer.runActions(&ui, element), 0);
        EXPECT_TRUE(ui.calls.empty());
        return installer.calls;
    }

    qktest::ScriptedInstaller installer;
    qktest::RecordingUiHandler ui;
};

TEST_F(ActionsTest, ActionsRunLastToFirstElementByElement) {
    // Expected order B, A, C: the first PostInstall runs its children from last to first, then the
    // second PostInstall runs. An OpenDocument drops its Arguments and runs with 1 and null. A
    // RunProgram runs with 0 and its arguments, or with an empty string when it has none.
    EXPECT_EQ(run(R"(<PostInstall>
                       <RunProgram Arguments="-a">C:\A.exe</RunProgram>
                       <OpenDocument Arguments="ignored">C:\B.txt</OpenDocument>
                     </PostInstall>
                     <PreUninstall><RunProgram>C:\Stop.exe</RunProgram></PreUninstall>
                     <PostInstall><runprogram>C:\C.exe</runprogram></PostInstall>)"),
              (Calls{"runProgram(C:\\B.txt, 1, null)", "runProgram(C:\\A.exe, 0, -a)",
                     "runProgram(C:\\C.exe, 0, )"}));
}

TEST_F(ActionsTest, PreUninstallActions) {
    // Under PreUninstall a RunProgram waits for its program with the 60000 bound, while an
    // OpenDocument is started as it is under PostInstall.
    EXPECT_EQ(run(R"(<PostInstall><RunProgram>C:\A.exe</RunProgram></PostInstall>
                     <PreUninstall><RunProgram Arguments="/stop">C:\Svc.exe</RunProgram>
                       <OPENDOCUMENT>C:\bye.txt</OPENDOCUMENT></PreUninstall>)",
                  "PreUninstall"),
              (Calls{"runProgram(C:\\bye.txt, 1, null)",
                     "runProgramAndWait(C:\\Svc.exe, /stop, 60000)"}));
}

TEST_F(ActionsTest, ConditionsAndChildrenThatAreNoActions) {
    installer.setVariable("OPT", "1");
    // Only the empty condition, [OPT]==1 and the malformed "(" run. A "0", a comparison with an
    // unset variable, an empty text, a text that is an element, an unknown element and a
    // RunProgram nested in another element give no call.
    EXPECT_EQ(run(R"(<PostInstall>
                       <RunProgram Condition="0">C:\Zero.exe</RunProgram>
                       <RunProgram Condition="[NOPE]==1">C:\Missing.exe</RunProgram>
                       <RunProgram Condition="(">C:\Malformed.exe</RunProgram>
                       <RunProgram Condition="[OPT]==1">C:\Opt.exe</RunProgram>
                       <RunProgram Condition="">C:\EmptyCondition.exe</RunProgram>
                       <RunProgram></RunProgram>
                       <RunProgram><Inner>x</Inner></RunProgram>
                       <StartProgram>C:\Other.exe</StartProgram>
                       <Group><RunProgram>C:\Nested.exe</RunProgram></Group>
                     </PostInstall>)"),
              (Calls{"runProgram(C:\\EmptyCondition.exe, 0, )", "runProgram(C:\\Opt.exe, 0, )",
                     "runProgram(C:\\Malformed.exe, 0, )"}));
}

TEST_F(ActionsTest, TextsAreExpandedAndPathsCollapsed) {
    installer.setVariable("DIR", "C:\\Quon");
    EXPECT_EQ(run(R"(<PostInstall>
                       <RunProgram Arguments="--log=[DIR]\\log //x">[DIR]\\bin//tool.exe</RunProgram>
                       <OpenDocument>[DIR]\docs\\readme.txt</OpenDocument>
                     </PostInstall>)"),
              (Calls{"runProgram(C:\\Quon\\docs\\readme.txt, 1, null)",
                     "runProgram(C:\\Quon\\bin/tool.exe, 0, --log=C:\\Quon\\\\log //x)"}));
}

TEST_F(ActionsTest, AnActionNamingAMissingVariableDoesNotRun) {
    installer.setVariable("DIR", "C:\\Quon");
    EXPECT_EQ(run(R"(<PostInstall>
                       <RunProgram>C:\Tools\[NOPE]\setup.exe</RunProgram>
                       <OpenDocument>[NOPE]</OpenDocument>
                       <RunProgram Arguments="/remove [NOPE]">[DIR]\u.exe</RunProgram>
                       <RunProgram Arguments="/x">[DIR]\ok.exe</RunProgram>
                     </PostInstall>)"),
              (Calls{"runProgram(C:\\Quon\\ok.exe, 0, /x)"}));
}

TEST_F(ActionsTest, AnActionTooLongForItsBufferDoesNotRun) {
    installer.setVariable("D", std::string(200, 'd').c_str());
    const std::string fits = "C:\\" + std::string(508, 'f'); // 511 characters
    // Expanded, this path is 3 + 3 x 201 + 8 = 614 characters, each [D] giving 200 letters plus a
    // backslash, so it is skipped while the 511-character path runs.
    const std::string cut = "C:\\[D]\\[D]\\[D]\\tool.exe";   // 3 + 3 x 201 + 8
    const std::string longArguments = std::string(600, 'a');
    EXPECT_EQ(run("<PostInstall><RunProgram>" + cut + "</RunProgram><RunProgram Arguments=\"" +
                  longArguments + "\">C:\\a.exe</RunProgram><RunProgram>" + fits +
                  "</RunProgram></PostInstall>"),
              (Calls{"runProgram(" + fits + ", 0, )"}));
}

} // namespace
