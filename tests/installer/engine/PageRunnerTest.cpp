/*
 * Checks how Installer runs wizard pages against the recording UI handler from DriverFixture.
 * runPage sets the button texts and enable states by page name, builds the page's display
 * elements, commits its fields and then shows the page. next and back pass over special pages and
 * pages hidden by a condition. A RunningApps page holds while a listed program runs. cancel either
 * asks the handler or, once the copy has run, asks whether to leave. Descriptions come from
 * dialogs(). run() clears the recorded calls first, so each expectation covers just that page's
 * calls.
 */
#include "installer/engine/Installer.h"

#include "DriverFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The description's reader takes no self-closing tags: <A/> is written out as <A></A> here.
std::string closeTags(const std::string& text) {
    std::string out;
    size_t from = 0;
    // For each "/>" the loop finds the tag's '<' before it and the end of its name (a space, '/'
    // or '>'). It emits the text up to "/>" followed by "></" name ">", so "<Start
    // Special=\"1\"/>" becomes "<Start Special=\"1\"></Start>".
    for (size_t end; (end = text.find("/>", from)) != std::string::npos; from = end + 2) {
        const size_t open = text.rfind('<', end);
        const size_t nameEnd = text.find_first_of(" />", open + 1);
        out +=
            text.substr(from, end - from) + "></" + text.substr(open + 1, nameEnd - open - 1) + ">";
    }
    // The text after the last "/>" is copied unchanged.
    return out + text.substr(from);
}

// Wraps the pages in a description whose product full name is "Kit", the name that appears in the
// message texts. An uninstall dialog follows, then any extra sections passed in.
std::string dialogs(const std::string& pages, const std::string& more = "") {
    return "<DravoGroupInstallation><ProductDesc><Fullname>Kit</Fullname></ProductDesc>"
           "<Dialogs>" +
           closeTags(pages) + "</Dialogs><UninstallDialogs><Bye></Bye></UninstallDialogs>" + more +
           "</DravoGroupInstallation>";
}

class PageRunnerTest : public qktest::DriverTest {
protected:
    // Runs the page and answers the handler's calls from there on.
    Lines run(int page) {
        ui.calls.clear();
        // Every page run must return 0.
        EXPECT_EQ(installer.runPage(page, &ui), 0);
        return ui.calls;
    }
    // Only the showPage calls, in order, which is the route next and back took.
    Lines shown() const { return ui.callsNamed("showPage"); }
};

TEST_F(PageRunnerTest, ButtonsFollowThePage) {
    load(dialogs("<Welcome/><License/><Options/><Done/>"));
    // Each run starts with leavePage for the previous index, -1 when no page was current, and ends
    // with commitFields and showPage for the new one. The generic defaults enable all four
    // buttons, then the first page turns Back off.
    EXPECT_EQ(run(0), (Lines{"leavePage(-1)", "setNextText(Next)", "setCancelText(Cancel)",
                             "enableBack(1)", "enableNext(1)", "enableHelp(1)", "enableCancel(1)",
                             "enableBack(0)", "enableNext(1)", "commitFields(0)", "showPage(0)"}));
    // A License page keeps the states of the page before it.
    EXPECT_EQ(run(1), (Lines{"leavePage(0)", "setNextText(I agree)", "setCancelText(I disagree)",
                             "commitFields(1)", "showPage(1)"}));
    EXPECT_EQ(run(2), (Lines{"leavePage(1)", "setNextText(Next)", "setCancelText(Cancel)",
                             "enableBack(1)", "enableNext(1)", "enableHelp(1)", "enableCancel(1)",
                             "commitFields(2)", "showPage(2)"}));
    // The last page gets Finish, keeps Next on and turns Back, Cancel and Help off.
    EXPECT_EQ(run(3),
              (Lines{"leavePage(2)", "setNextText(Finish)", "enableNext(1)", "enableBack(0)",
                     "enableCancel(0)", "enableHelp(0)", "commitFields(3)", "showPage(3)"}));
    EXPECT_EQ(installer.getCurrentPageIndex(), 3);
}

TEST_F(PageRunnerTest, PageNamesCompareByteForByte) {
    load(dialogs("<Welcome/><license/><Done/>"));
    // "license" in lower case is not a License page, so Next keeps its ordinary text.
    EXPECT_EQ(run(1)[1], "setNextText(Next)");
}

TEST_F(PageRunnerTest, InvalidCallsChangeNothing) {
    load(dialogs("<Welcome><Text x=\"1\" y=\"1\" w=\"1\" h=\"1\">t</Text></Welcome><Done/>"));
    run(0);
    ui.calls.clear();
    // Out-of-range indexes and null handlers give -1 and no handler calls, and the current page's
    // one element is kept. help with a handler returns 0.
    EXPECT_EQ(installer.runPage(-1, &ui), -1);
    EXPECT_EQ(installer.runPage(2, &ui), -1);
    EXPECT_EQ(installer.runPage(0, nullptr), -1);
    EXPECT_EQ(installer.next(nullptr), -1);
    EXPECT_EQ(installer.back(nullptr), -1);
    EXPECT_EQ(installer.cancel(nullptr), -1);
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_EQ(installer.getPageElementCount(), 1);
    EXPECT_EQ(installer.help(&ui), 0);
}

TEST_F(PageRunnerTest, DisplayElements) {
    // SHOW set to 0 makes the condition of the "hidden" element false.
    installer.setVariable("SHOW", "0");
    load(dialogs(R"(<Welcome>
        <Text Name="title" x="10" y=" -20" w="300x" h="40" HAlign="CENTER" VAlign="center">One\nTwo</Text>
        <IMAGE x="1" y="2" w="3" h="4" HAlign="right" VAlign="Bottom"></IMAGE>
        <hline x="0" y="5" w="100" h="1" halign="left" valign="top"/>
        <Text x="1" y="1" w="1" h="1" Condition="[SHOW]">hidden</Text>
        <Text x="1" y="1" w="1" h="1" Condition="(">malformed counts as true</Text>
        <Text y="1" w="1" h="1">no x</Text>
        <Text x="1" w="1" h="1">no y</Text>
        <Text x="1" y="1" h="1">no w</Text>
        <Button x="1" y="1" w="1" h="1">unknown kind</Button>
        <RichEditText x="1" y="1" w="1" h="1" Name="a very long name that goes on and on and on and on and on and on and on and on and on and on and on past the end">r</RichEditText>
        <Progress x="1" y="1" w="1" h="1"/><List x="1" y="1" w="1" h="1"/>
        <HLine x="1" y="1" w="1">no h</HLine>
        <Image x="7" y="8">banner</Image><Image x="7" y="8" h="9">banner</Image>
      </Welcome><Done/>)"));
    run(0);
    // Of 15 element tags, 6 are dropped: the one with a false condition, those missing x, y or w,
    // the Button (an unknown kind), and the HLine with no h. Images without a size are kept. Kinds
    // and alignments match regardless of case.
    ASSERT_EQ(installer.getPageElementCount(), 9);
    const PageElementRecord title = installer.getPageElement(0);
    EXPECT_STREQ(title.name, "title");
    EXPECT_EQ(title.kind, kElementText);
    EXPECT_EQ(title.x, 10);
    // " -20" reads as -20 and "300x" as 300: the leading number counts and trailing text is
    // ignored.
    EXPECT_EQ(title.y, -20);
    EXPECT_EQ(title.w, 300);
    EXPECT_EQ(title.h, 40);
    // A written \n in the text becomes CR LF.
    EXPECT_STREQ(title.text, "One\r\nTwo");
    EXPECT_EQ(title.hAlign, kAlignCenter);
    // A vertical "center" is not recognised and leaves kAlignNone, though CENTER works
    // horizontally.
    EXPECT_EQ(title.vAlign, kAlignNone);
    const PageElementRecord image = installer.getPageElement(1);
    EXPECT_EQ(image.kind, kElementImage);
    // With no Name the name is empty, and with an empty body the text is null.
    EXPECT_STREQ(image.name, "");
    EXPECT_EQ(image.text, nullptr);
    EXPECT_EQ(image.hAlign, kAlignRight);
    EXPECT_EQ(image.vAlign, kAlignBottom);
    const PageElementRecord line = installer.getPageElement(2);
    EXPECT_EQ(line.kind, kElementHLine);
    EXPECT_EQ(line.hAlign, kAlignLeft);
    EXPECT_EQ(line.vAlign, kAlignTop);
    EXPECT_STREQ(installer.getPageElement(3).text, "malformed counts as true");
    const PageElementRecord rich = installer.getPageElement(4);
    EXPECT_EQ(rich.kind, kElementRichEditText);
    // The long name is cut to 99 characters.
    EXPECT_EQ(std::string(rich.name).size(), 99u);
    EXPECT_EQ(installer.getPageElement(5).kind, kElementProgress);
    EXPECT_EQ(installer.getPageElement(6).kind, kElementList);
    // A picture without a size is kept: its window takes the picture's own size.
    for (int i : {7, 8}) {
        const PageElementRecord banner = installer.getPageElement(i);
        EXPECT_EQ(banner.kind, kElementImage);
        EXPECT_EQ(banner.x, 7);
        EXPECT_EQ(banner.w, 0);
        EXPECT_STREQ(banner.text, "banner");
    }
    // The next page replaces the elements.
    run(1);
    EXPECT_EQ(installer.getPageElementCount(), 0);
}

TEST_F(PageRunnerTest, NextAndBackPassOverSpecialAndHiddenPages) {
    installer.setVariable("NO", "0");
    load(dialogs("<Start Special=\"1\"/><A/><Hidden Condition=\"[NO]\"/><Extra Special=\"2\"/>"
                 "<B/><Done/>"));
    // Start (0) and Extra (3) are special, and Hidden (2) has a false condition, so shown pages
    // run from 1 to 5.
    EXPECT_EQ(installer.firstShownPage(), 1);
    EXPECT_EQ(installer.lastShownPage(), 5);
    // The special page is made current directly; next then goes to page 1.
    installer.setCurrentPage(0);
    EXPECT_EQ(installer.next(&ui), 0);
    EXPECT_EQ(installer.getCurrentPageIndex(), 1);
    ui.calls.clear();
    // From page 1, page 2 is built and shown, then passed because its condition is false. Special
    // page 3 is skipped without being shown, which lands on 4. Back takes the same route in
    // reverse.
    EXPECT_EQ(installer.next(&ui), 0);
    // The hidden page is built and shown before it is passed.
    EXPECT_EQ(shown(), (Lines{"showPage(2)", "showPage(4)"}));
    EXPECT_EQ(installer.getCurrentPageIndex(), 4);
    ui.calls.clear();
    EXPECT_EQ(installer.back(&ui), 0);
    EXPECT_EQ(shown(), (Lines{"showPage(2)", "showPage(1)"}));
    // The first shown page offers no Back, and back stays on it.
    ui.calls.clear();
    // On the first shown page, back shows page 1 again and stays on it.
    EXPECT_EQ(installer.back(&ui), 0);
    EXPECT_EQ(shown(), Lines{"showPage(1)"});
    EXPECT_EQ(installer.getCurrentPageIndex(), 1);
    EXPECT_FALSE(installer.isFinished());
}

TEST_F(PageRunnerTest, NextOnTheLastPageRunsThePostInstallActionsAndFinishes) {
    load(dialogs("<A/><Done/>", "<PostInstall><RunProgram>C:\\run.exe</RunProgram>"
                                "</PostInstall>"));
    run(1);
    // Next on the last page finishes the run and starts the post-install program once.
    EXPECT_EQ(installer.next(&ui), 0);
    EXPECT_TRUE(installer.isFinished());
    EXPECT_EQ(installer.callsNamed("runProgram").size(), 1u);
}

TEST_F(PageRunnerTest, AFailedInstallationEndsOnBadFinishWithoutPostInstall) {
    // BadFinish is special, so Finish (1) is the last shown page.
    const std::string pages =
        dialogs("<A/><Finish/><BadFinish Special=\"1\"/>",
                "<PostInstall><RunProgram>C:\\run.exe</RunProgram></PostInstall>");
    load(pages);
    // Finish is the last shown page; with a good result it shows itself.
    EXPECT_EQ(run(1).back(), "showPage(1)");
    // With a failed result, running Finish still sets Finish's buttons but shows BadFinish (2)
    // instead. Next from there finishes without the post-install actions.
    installer.setInstallResult(-1);
    const Lines calls = run(1);
    EXPECT_EQ(calls[1], "setNextText(Finish)");
    EXPECT_EQ(calls.back(), "showPage(2)");
    EXPECT_EQ(installer.getCurrentPageIndex(), 2);
    EXPECT_EQ(installer.next(&ui), 0);
    EXPECT_TRUE(installer.isFinished());
    EXPECT_TRUE(installer.callsNamed("runProgram").empty());
}

TEST_F(PageRunnerTest, RunningAppsHoldsTheWizardWhileAProgramRuns) {
    // The program tags match regardless of case, so both programs are watched, but only the
    // running one is listed.
    load(dialogs("<A/><RunningApps><TestApp>host.exe</TestApp><testapp>viewer.exe</testapp>"
                 "</RunningApps><B/><Done/>"));
    // The programs the scripted installer reports as running.
    installer.runningPrograms = {"viewer.exe"};
    run(0);
    ui.calls.clear();
    EXPECT_EQ(installer.next(&ui), 0);
    EXPECT_EQ(installer.getCurrentPageIndex(), 1);
    EXPECT_EQ(ui.callsNamed("addListLine"), Lines{"addListLine(null, null, viewer.exe, 0, 0)"});
    // The RunningApps page gets a page hook once it is shown.
    EXPECT_NE(installer.getPage(1).pageHook, nullptr);
    // Still running: next refreshes the list and holds.
    ui.calls.clear();
    EXPECT_EQ(installer.next(&ui), -1);
    EXPECT_EQ(installer.getCurrentPageIndex(), 1);
    EXPECT_EQ(ui.callsNamed("addListLine"), Lines{"addListLine(null, null, viewer.exe, 0, 0)"});
    // Closed: next moves on; back passes over the page.
    installer.runningPrograms.clear();
    EXPECT_EQ(installer.next(&ui), 0);
    EXPECT_EQ(installer.getCurrentPageIndex(), 2);
    EXPECT_EQ(installer.back(&ui), 0);
    // Back from page 2 passes over the RunningApps page, because nothing listed is running.
    EXPECT_EQ(installer.getCurrentPageIndex(), 0);
    // When none runs to begin with, next passes the page at once.
    installer.calls.clear();
    EXPECT_EQ(installer.next(&ui), 0);
    EXPECT_EQ(installer.getCurrentPageIndex(), 2);
    // Listed when shown, checked when passed over, checked again before leaving it.
    EXPECT_EQ(installer.callsNamed("isApplicationRunning").size(), 6u);
    // The hold says why, for a front end that cannot wait on the page.
    EXPECT_EQ(installer.failureReason(),
              "a program that must be closed first is still running (viewer.exe): close it and "
              "run the installation again");
}

TEST_F(PageRunnerTest, CancelAsksTheHandler) {
    load(dialogs("<A/><Done/>"));
    // confirmCancel answers are used in order: "no" keeps the wizard going and "yes" cancels. Both
    // calls return 0.
    ui.cancelAnswers = {false, true};
    EXPECT_EQ(installer.cancel(&ui), 0);
    EXPECT_FALSE(installer.isCancelled());
    EXPECT_EQ(installer.cancel(&ui), 0);
    EXPECT_TRUE(installer.isCancelled());
}

// Once the copy page has run there is nothing left to cancel: the user is told what stands and
// leaving finishes the run as it is, without the post-install actions.
TEST_F(PageRunnerTest, CancelAfterTheCopySaysWhatStandsAndLeaves) {
    // DIR points into the fixture's temporary directory.
    installer.setVariable("DIR", p("inst").c_str());
    load(dialogs("<A/><CopyProgress/><Finish/>",
                 "<FileSet Name=\"S\"><FN Dest=\"[DIR]\">a.txt</FN></FileSet>"
                 "<PostInstall><RunProgram>[DIR]\\a.txt</RunProgram></PostInstall>"),
         {{"a.txt", "aaa"}});
    // Running the CopyProgress page performs the installation.
    run(1);
    ASSERT_EQ(installer.installResult(), 0);
    ui.calls.clear();
    // After the copy, cancel asks through messageBox instead of confirmCancel. "No" stays; "yes"
    // finishes as installed without setting cancelled.
    ui.messageAnswers = {false, true};
    EXPECT_EQ(installer.cancel(&ui), 0);
    EXPECT_FALSE(installer.isFinished());
    EXPECT_EQ(installer.cancel(&ui), 0);
    EXPECT_TRUE(installer.isFinished());
    EXPECT_FALSE(installer.isCancelled());
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_TRUE(ui.callsNamed("confirmCancel").empty());
    // The question names the product from the description's full name, and its type argument is 2.
    EXPECT_EQ(ui.callsNamed("messageBox")[0],
              "messageBox(Kit is installed.\nLeaving now skips the remaining pages and the "
              "programs the installation runs at its end.\nLeave the installation?, 2)");
    EXPECT_TRUE(installer.callsNamed("runProgram").empty());
    // After a failed copy the question says so, and leaving keeps the failed run's result.
    installer.setInstallResult(-1);
    installer.setFinished(false);
    ui.calls.clear();
    ui.messageAnswers = {true};
    EXPECT_EQ(installer.cancel(&ui), 0);
    EXPECT_EQ(ui.callsNamed("messageBox"),
              Lines{"messageBox(The installation of Kit did not install everything (see the "
                    "list).\nLeave the installation?, 2)"});
    EXPECT_TRUE(installer.isFinished());
    EXPECT_FALSE(installer.isInstalled());
}

TEST_F(PageRunnerTest, TheCopyPageRunsTheInstallation) {
    installer.setVariable("DIR", p("inst").c_str());
    load(dialogs("<A/><CopyProgress/><Finish/><BadFinish Special=\"1\"/>",
                 "<FileSet Name=\"S\"><FN Dest=\"[DIR]\">a.txt</FN></FileSet>"),
         {{"a.txt", "aaa"}});
    const Lines calls = run(1);
    // The file from the FileSet is copied to the expanded destination.
    EXPECT_EQ(qktest::readFile(p("inst/a.txt")), "aaa");
    EXPECT_EQ(installer.installResult(), 0);
    // The run ends by re-enabling the buttons: Back off, and Next, Help and Cancel on.
    const Lines tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (Lines{"enableBack(0)", "enableNext(1)", "enableHelp(1)", "enableCancel(1)"}));
    // Next is switched off two calls after showPage(1) and only comes back on in the final four
    // calls.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "enableNext(0)") - calls.begin(),
              std::find(calls.begin(), calls.end(), "showPage(1)") - calls.begin() + 2);
}

} // namespace
