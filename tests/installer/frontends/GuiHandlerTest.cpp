// The wizard's window logic against the in-memory windowing system.
#include "installer/frontends/GuiHandler.h"

#include "FakeInstaller.h"
#include "FakeWizardPlatform.h"

#include <gtest/gtest.h>

using namespace wizardtest;

namespace {

// Builds an image entry: width and height as 4-byte values in host byte order, then `pixels`
// four-byte pixels of 0x7f. Passing fewer pixels than width times height gives a damaged entry.
std::string picture(uint32_t width, uint32_t height, size_t pixels) {
    std::string bytes(8 + pixels * 4, '\x7f');
    std::memcpy(bytes.data(), &width, 4);
    std::memcpy(bytes.data() + 4, &height, 4);
    return bytes;
}

// gui is built from platform, so platform must stay declared before it. Each test starts with two
// empty pages and the installer attached.
struct Wizard : ::testing::Test {
    FakeWizardPlatform platform;
    FakeInstaller installer;
    GuiHandler gui{platform};

    void SetUp() override {
        installer.pages.resize(2);
        gui.attach(&installer);
    }
    std::vector<int> box(WidgetId id) {
        const WidgetSpec& s = platform.at(id).spec;
        return {s.x, s.y, s.w, s.h};
    }
};

TEST_F(Wizard, RunBuildsTheWindowRunsTheFirstPageAndLaysOutTheButtons) {
    installer.currentPage = 1;
    // Only the presence of the 12-byte icon is checked, through hadIcon.
    auto icon = std::make_unique<unsigned char[]>(12);
    installer.icon = std::move(icon);
    platform.userActions.push_back([&] { platform.click(gui.nextButton()); });
    // The single queued action clicks Next, after which the run ends and returns 0.
    EXPECT_EQ(gui.run(), 0);
    EXPECT_EQ(platform.title, "Quon Kit - ver. 9.0.1");
    EXPECT_EQ(platform.outerWidth, 500);
    EXPECT_EQ(platform.outerHeight, 380);
    EXPECT_TRUE(platform.hadIcon);
    // Run shows the current page, 1, and the click reaches the installer as "next".
    EXPECT_EQ(installer.calls, (std::vector<std::string>{"runPage 1", "next"}));
    struct Button {
        WidgetId id;
        const char* text;
        int controlId;
        std::vector<int> box;
    };
    // Buttons are laid out in the fake's client area, 494 by 374, not in the 500 by 380 outer
    // window.
    const int w = 494, h = 374;
    // Every button is 75 by 25 and sits 35 above the bottom. Help is 10 from the left. Back and
    // Next sit side by side at w-260 and w-185. Cancel at w-85 leaves a 10-pixel margin. Only Next
    // is the default button.
    const Button buttons[] = {
        {gui.helpButton(), "&Help", 101, {10, h - 35, 75, 25}},
        {gui.backButton(), "< &Back", 102, {w - 260, h - 35, 75, 25}},
        {gui.nextButton(), "&Next >", 103, {w - 185, h - 35, 75, 25}},
        {gui.cancelButton(), "&Cancel", 104, {w - 85, h - 35, 75, 25}},
    };
    for (const Button& b : buttons) {
        EXPECT_EQ(platform.text(b.id), b.text);
        EXPECT_EQ(platform.at(b.id).spec.controlId, b.controlId);
        EXPECT_EQ(platform.at(b.id).spec.defaultButton, b.controlId == 103);
        EXPECT_EQ(box(b.id), b.box) << b.text;
    }
    EXPECT_EQ(platform.at(gui.separator()).spec.kind, WidgetKind::Frame);
    // The separator is a 1-pixel frame 50 above the bottom that spans the whole width.
    EXPECT_EQ(box(gui.separator()), (std::vector<int>{0, h - 50, w, 1}));
}

TEST_F(Wizard, ResizeLaysOutAgain) {
    platform.userActions.push_back([&] {
        platform.clientWidth = 600;
        platform.events->onResize(600, 400);
        platform.postQuit(0);
    });
    gui.run();
    // After the resize to 600 by 400, Cancel lands at 600-85 = 515 and 400-35 = 365, and the
    // separator at 400-50 = 350.
    EXPECT_EQ(box(gui.cancelButton()), (std::vector<int>{515, 365, 75, 25}));
    EXPECT_EQ(box(gui.separator()), (std::vector<int>{0, 350, 600, 1}));
}

TEST_F(Wizard, CannotStartWithoutInstallerOrWindow) {
    // lone is never attached, so every call answers -1. confirmCancel answers true without showing
    // a message.
    GuiHandler lone(platform);
    EXPECT_EQ(lone.run(), -1);
    EXPECT_EQ(lone.showPage(0), -1);
    EXPECT_EQ(lone.buildFieldControls(0), -1);
    EXPECT_EQ(lone.commitFields(0), -1);
    EXPECT_TRUE(lone.confirmCancel());
    EXPECT_TRUE(platform.messages.empty());
    // If the window cannot be made, run answers -1 before any call to the installer.
    platform.failWindow = true;
    EXPECT_EQ(gui.run(), -1);
    EXPECT_TRUE(installer.calls.empty());
}

TEST_F(Wizard, ButtonsCallTheInstallerAndTheLoopEndsOnCancelOrFinish) {
    // Help and Back keep the loop going; Cancel answered Yes ends it with -1.
    installer.onCancel = [&](UiHandler* ui) { installer.cancelled = ui->confirmCancel(); };
    // Answers are used in order: the first cancel question gets No, the second Yes.
    platform.answers = {MessageAnswer::No, MessageAnswer::Yes};
    // Member function pointers let each queued action click a different button.
    for (WidgetId (GuiHandler::*button)() const :
         {&GuiHandler::helpButton, &GuiHandler::backButton, &GuiHandler::cancelButton,
          &GuiHandler::cancelButton}) {
        platform.userActions.push_back([&, button] {
            platform.click((gui.*button)());
            // nothing ends the loop before the Yes
        });
    }
    // A fifth action fails the test if the loop outlives the Yes.
    platform.userActions.push_back([&] { FAIL() << "loop went on after the cancel"; });
    // run itself answers 0. The -1 for a cancelled run is the quit code, checked in WizardLoop.
    EXPECT_EQ(gui.run(), 0);
    EXPECT_EQ(installer.calls,
              (std::vector<std::string>{"runPage 0", "help", "back", "cancel", "cancel"}));
    ASSERT_EQ(platform.messages.size(), 2u);
    const MessageRequest& m = platform.messages[0];
    // The message's parts are joined with '\r'.
    EXPECT_EQ(m.text, "This will cancel the installation of\rQuon Kit\rAre you sure?");
    EXPECT_EQ(m.caption, "Cancel confirmation");
    EXPECT_EQ(m.buttons, MessageButtons::YesNo);
    EXPECT_TRUE(m.questionIcon);
    EXPECT_TRUE(m.defaultNo);
    // hasOwner is set because the wizard window exists while the loop runs. The message-box test
    // has no window and sees false.
    EXPECT_TRUE(m.hasOwner);
}

// The code the loop ends with after the user's actions.
int quitCodeAfter(const std::function<void(FakeWizardPlatform&, GuiHandler&, FakeInstaller&)>& act,
                  bool* cancelled = nullptr) {
    // A fresh platform and installer for each call keep one call's quit code or cancel flag from
    // reaching the next.
    FakeWizardPlatform platform;
    FakeInstaller installer;
    installer.pages.resize(2);
    GuiHandler gui(platform);
    gui.attach(&installer);
    platform.userActions.push_back([&] { act(platform, gui, installer); });
    EXPECT_EQ(gui.run(), 0);
    if (cancelled != nullptr) {
        *cancelled = installer.cancelled;
    }
    // These paths set cancelled directly, so no confirmation message may appear.
    EXPECT_TRUE(platform.messages.empty());
    // -99 stands for "no quit posted", which differs from both -1 and 0.
    return platform.lastQuit.value_or(-99);
}

TEST(WizardLoop, EndsWithMinusOneWhenCancelledAndZeroWhenFinished) {
    EXPECT_EQ(quitCodeAfter([](FakeWizardPlatform& p, GuiHandler& g, FakeInstaller& i) {
                  // Setting cancelled before any button click is enough: after the Help call the
                  // loop ends with -1.
                  i.cancelled = true;
                  p.click(g.helpButton());
              }),
              -1);
    // Next on the last page finishes the installation.
    EXPECT_EQ(quitCodeAfter([](FakeWizardPlatform& p, GuiHandler& g, FakeInstaller&) {
                  // Two pages: the first click moves from page 0 to page 1.
                  p.click(g.nextButton());
                  p.click(g.nextButton());
              }),
              0);
}

// The close box and Escape (both the window's close request) are the Cancel button: the
// question first, and the end of the loop as a cancelled run only on Yes.
TEST_F(Wizard, CloseRequestAsksTheCancelQuestion) {
    // The cancel hook asks the question, so each close request shows it once.
    installer.onCancel = [&](UiHandler* ui) { installer.cancelled = ui->confirmCancel(); };
    platform.answers = {MessageAnswer::No, MessageAnswer::Yes};
    platform.userActions.push_back([&] {
        platform.events->onClose();
        EXPECT_FALSE(platform.quit.has_value()) << "No keeps the wizard";
        EXPECT_FALSE(installer.cancelled);
    });
    platform.userActions.push_back([&] { platform.events->onClose(); });
    platform.userActions.push_back([&] { FAIL() << "the loop went on after Yes"; });
    EXPECT_EQ(gui.run(), 0);
    // Yes ends the loop with quit code -1, while run still answers 0.
    EXPECT_EQ(platform.lastQuit, -1);
    EXPECT_TRUE(installer.cancelled);
    // Both close requests reach the installer as "cancel", the same as the button.
    EXPECT_EQ(installer.calls, (std::vector<std::string>{"runPage 0", "cancel", "cancel"}));
    ASSERT_EQ(platform.messages.size(), 2u);
    EXPECT_EQ(platform.messages[1].caption, "Cancel confirmation");
}

// While Cancel is disabled (the copy runs) a close request is refused: no question, no end of
// the loop, nothing lost when the copy returns.
TEST_F(Wizard, CloseDuringACopyIsRefused) {
    installer.onCancel = [&](UiHandler* ui) { installer.cancelled = ui->confirmCancel(); };
    // Next acts as a copy: it disables Cancel, queues a close request, and reports progress three
    // times. Each progress call processes pending events, so the close arrives mid-copy.
    installer.onNext = [&](UiHandler* ui) {
        ui->enableCancel(false);
        platform.pendingActions.push_back([&] { platform.events->onClose(); });
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ui->fileProgress("k", "f", i, 3), 0);
        }
        ui->enableCancel(true);
    };
    // -1 keeps the page, so the loop waits for the next action.
    installer.nextAnswers = {-1}; // the page stays
    platform.userActions.push_back([&] { platform.click(gui.nextButton()); });
    platform.userActions.push_back([&] {
        EXPECT_FALSE(platform.quit.has_value());
        // 7 is a distinct code, showing that the refused close posted no quit of its own.
        platform.postQuit(7);
    });
    EXPECT_EQ(gui.run(), 0);
    EXPECT_EQ(platform.lastQuit, 7);
    // One event pass for each fileProgress call.
    EXPECT_EQ(platform.processCalls, 3);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_FALSE(installer.cancelled);
    // A hidden Cancel refuses it too.
    gui.showCancel(false);
    platform.events->onClose();
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(Wizard, ButtonTextsStatesAndVisibility) {
    // Before the window exists there are no buttons.
    EXPECT_EQ(gui.showHelp(true), -1);
    EXPECT_EQ(gui.showBack(true), -1);
    EXPECT_EQ(gui.showNext(true), -1);
    EXPECT_EQ(gui.showCancel(true), -1);
    // Unlike the show calls, setNextText and enableNext answer 0 before the window exists.
    EXPECT_EQ(gui.setNextText("x") + gui.enableNext(false), 0);
    platform.userActions.push_back([&] {
        EXPECT_EQ(gui.setHelpText("?") + gui.setBackText("<") + gui.setNextText("&Install") +
                      gui.setCancelText("&Quit"),
                  0);
        EXPECT_EQ(gui.enableBack(false) + gui.enableCancel(false) + gui.enableHelp(true), 0);
        EXPECT_EQ(gui.showHelp(false) + gui.showNext(true), 0);
        platform.postQuit(0);
    });
    gui.run();
    EXPECT_EQ(platform.text(gui.helpButton()), "?");
    EXPECT_EQ(platform.text(gui.backButton()), "<");
    EXPECT_EQ(platform.text(gui.nextButton()), "&Install");
    EXPECT_EQ(platform.text(gui.cancelButton()), "&Quit");
    EXPECT_FALSE(platform.at(gui.backButton()).enabled);
    EXPECT_FALSE(platform.at(gui.cancelButton()).enabled);
    // Enabled and visible are separate states: Help ends up enabled but hidden.
    EXPECT_TRUE(platform.at(gui.helpButton()).enabled);
    EXPECT_FALSE(platform.at(gui.helpButton()).visible);
    EXPECT_TRUE(platform.at(gui.nextButton()).visible);
}

TEST_F(Wizard, ShowPageMakesOneRecordAndWindowPerElement) {
    // logo is a complete 2 by 3 picture. short claims 4 by 4 but holds 15 pixels. No entry is
    // named "nothing".
    installer.entries = {{"logo", picture(2, 3, 6)},
                         {"short", picture(4, 4, 15)},
                         {"license.txt", std::string("Terms\r\nMore")}};
    installer.pages[0] = {
        {"Title", kElementText, 10, 10, 200, 20, "Welcome", kAlignRight},
        {"Sub", kElementText, 10, 30, 200, 20, "c", kAlignCenter},
        {"Plain", kElementText, 10, 50, 200, 20, "l", kAlignLeft},
        {"Logo", kElementImage, 300, 5, 90, 90, "logo"},
        {"Broken", kElementImage, 300, 5, 90, 90, "short"},
        {"Gone", kElementImage, 300, 5, 90, 90, "nothing"},
        {"Rule", kElementHLine, 0, 60, 494, 2, "-"},
        {"License", kElementRichEditText, 10, 70, 470, 200, "license.txt"},
        {"Empty", kElementRichEditText, 10, 70, 470, 200, "missing.txt"},
        {"Overall", kElementProgress, 10, 100, 470, 16, ""},
        {"Destfilelist", kElementList, 10, 120, 470, 100, ""},
        {"Odd", 99, 1, 2, 3, 4, "x"},
    };
    ASSERT_EQ(gui.showPage(0), 0);
    const auto& records = gui.elementWindows();
    // There is one record for every element, including those that get no window.
    ASSERT_EQ(records.size(), 12u);
    struct Expect {
        bool window;
        WidgetKind kind;
        std::string text;
        int id;
    };
    // Text and line elements get id -1. Rich text, progress and list get 1000 plus the element's
    // index, 1007 to 1010. A missing rich-text file still gets a window with empty text. The
    // damaged picture, the missing picture and kind 99 get none.
    const Expect expect[] = {
        {true, WidgetKind::Label, "Welcome", -1},
        {true, WidgetKind::Label, "c", -1},
        {true, WidgetKind::Label, "l", -1},
        {true, WidgetKind::Label, "", 0}, // image, checked below
        {false, {}, "", 0},
        {false, {}, "", 0},
        {true, WidgetKind::Frame, "-", -1},
        {true, WidgetKind::RichText, "Terms\r\nMore", 1007},
        {true, WidgetKind::RichText, "", 1008},
        {true, WidgetKind::Progress, "", 1009},
        {true, WidgetKind::List, "", 1010},
        {false, {}, "", 0},
    };
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].page, 0);
        EXPECT_EQ(records[i].name, installer.pages[0][i].name);
        EXPECT_EQ(records[i].widget != 0, expect[i].window) << i;
        // The image's widget is checked after the loop, against the picture rather than the
        // element.
        if (records[i].widget == 0 || i == 3) {
            continue;
        }
        const WidgetSpec& spec = platform.at(records[i].widget).spec;
        EXPECT_EQ(spec.kind, expect[i].kind) << i;
        EXPECT_EQ(spec.text, expect[i].text) << i;
        EXPECT_EQ(spec.controlId, expect[i].id) << i;
        const ElementSpec& e = installer.pages[0][i];
        EXPECT_EQ((std::vector<int>{spec.x, spec.y, spec.w, spec.h}),
                  (std::vector<int>{e.x, e.y, e.w, e.h}));
    }
    EXPECT_EQ(platform.at(records[0].widget).spec.align, TextAlign::Right);
    EXPECT_EQ(platform.at(records[1].widget).spec.align, TextAlign::Center);
    EXPECT_EQ(platform.at(records[2].widget).spec.align, TextAlign::Left);
    const FakeWidget& logo = platform.at(records[3].widget);
    EXPECT_TRUE(logo.image);
    // The image is placed at the element's x and y but shown at the picture's own 2 by 3 size, not
    // 90 by 90.
    EXPECT_EQ((std::vector<int>{logo.spec.x, logo.spec.y, logo.imageWidth, logo.imageHeight}),
              (std::vector<int>{300, 5, 2, 3}));

    // The next page removes every window of this one.
    installer.pages[1] = {{"Other", kElementText, 0, 0, 10, 10, "x"}};
    installer.currentPage = 1;
    const int before = platform.liveCount();
    gui.showPage(1);
    // Page 0 had nine windows, twelve records minus three without one. Page 1 adds its single
    // text.
    EXPECT_EQ(platform.liveCount(), before - 9 + 1);
    // Page 1 has no element named Overall, so there is no progress window to set.
    EXPECT_EQ(gui.setOverallProgress(50), -1);
}

TEST_F(Wizard, PicturesWhoseSizeWrapsAreLeftOutWithAMessage) {
    // Sides whose product (times four bytes a pixel) wraps in 32 or 64 bits, or that no window
    // can show, against entries holding a few pixels.
    struct Case {
        uint32_t width, height;
        size_t pixels;
        bool shown;
    };
    // Each refused case holds far fewer pixels than its sides claim. 0x80000000 by 0 is refused
    // too, though the product is zero. Only the complete 2 by 2 picture is shown.
    const Case cases[] = {
        {0x80000000u, 0x80000000u, 0, false}, {0x40000000u, 4, 2, false},
        {0xffffffffu, 1, 1, false},           {1, 0x80000000u, 1, false},
        {0x80000000u, 0, 0, false},           {2, 2, 4, true},
    };
    for (const Case& c : cases) {
        installer.entries = {{"pic", picture(c.width, c.height, c.pixels)}};
        installer.pages[0] = {{"Logo", kElementImage, 300, 5, 90, 90, "pic"}};
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(gui.showPage(0), 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        // A refused picture still has its record, only with no window.
        ASSERT_EQ(gui.elementWindows().size(), 1u);
        EXPECT_EQ(gui.elementWindows()[0].widget != 0, c.shown) << c.width << " x " << c.height;
        EXPECT_EQ(said, c.shown ? "" : "The picture \"pic\" is damaged and is left out.\n");
    }
}

TEST_F(Wizard, NamedElementsTakeTheNewestMatchWithoutRegardToCase) {
    installer.pages[0] = {
        {"overall", kElementProgress, 0, 0, 10, 10, ""},
        {"OVERALL", kElementProgress, 0, 0, 10, 10, ""},
        {"Current", kElementProgress, 0, 0, 10, 10, ""},
        {"destination", kElementText, 0, 0, 10, 10, "old"},
    };
    gui.showPage(0);
    const auto& r = gui.elementWindows();
    // Name matching ignores case and the later element wins, so "OVERALL" (r[1]) moves and
    // "overall" stays at 0.
    EXPECT_EQ(gui.setOverallProgress(40), 0);
    EXPECT_EQ(platform.at(r[1].widget).progress, 40);
    EXPECT_EQ(platform.at(r[0].widget).progress, 0);
    // "Current" takes the current progress, and the "destination" text takes the status text,
    // replacing "old".
    EXPECT_EQ(gui.setCurrentProgress(70), 0);
    EXPECT_EQ(platform.at(r[2].widget).progress, 70);
    EXPECT_EQ(gui.setStatusText("C:\\Kit\\a.dll"), 0);
    EXPECT_EQ(platform.text(r[3].widget), "C:\\Kit\\a.dll");
    // No list on this page: nothing shown, still 0.
    EXPECT_EQ(gui.addListLine("k", "n", "line", 1, 2), 0);
}

TEST_F(Wizard, ListLinesAreSelectedAndWidenTheExtent) {
    installer.pages[0] = {{"DestFileList", kElementList, 0, 0, 100, 50, ""}};
    gui.showPage(0);
    const WidgetId list = gui.elementWindows()[0].widget;
    gui.addListLine(nullptr, nullptr, "0123456789", 0, 0); // 60 pixels
    EXPECT_EQ(platform.at(list).extent, 60);
    // "abc" is narrower than the widest line so far, so the extent stays at 60.
    gui.addListLine(nullptr, nullptr, "abc", 0, 0);
    EXPECT_EQ(platform.at(list).extent, 60);
    // A null line is shown as an empty string. Each new line is selected, so the third one, index
    // 2, ends selected.
    gui.addListLine(nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(platform.at(list).lines, (std::vector<std::string>{"0123456789", "abc", ""}));
    EXPECT_EQ(platform.at(list).selected, 2);
}

// The FAILED lines outlive their page, for the message that ends a failed run.
TEST_F(Wizard, FailedLinesAreKeptBeyondTheirPage) {
    installer.pages[0] = {{"Destfilelist", kElementList, 0, 0, 100, 50, ""}};
    gui.showPage(0);
    for (const char* line : {"Create /a", "FAILED to Create /b", "Left /c", "FAILED to remove /d"})
        gui.addListLine(nullptr, nullptr, line, 0, 0);
    // The page is rebuilt without a list. The last FAILED line is still recorded even though
    // nothing shows it.
    installer.pages[0] = {};
    gui.showPage(0);
    gui.addListLine(nullptr, nullptr, "FAILED to undo x", 0, 0); // no list on the page
    EXPECT_EQ(gui.failedLines(),
              (std::vector<std::string>{"FAILED to Create /b", "FAILED to remove /d",
                                        "FAILED to undo x"}));
}

TEST_F(Wizard, FieldControlsFollowEachOtherFromY85AndCommit) {
    installer.variables = {{"DIR", "C:\\Kit"}, {"ICONS", "0"}, {"MODE", "1"}, {"X", "1"}};
    // Only three fields are built: page -1, page 1 and kFieldOther are skipped.
    installer.addField(kFieldDirectory, "Folder", "DIR", 0);
    installer.addField(kFieldCheckBox, "Hidden", "X", -1);
    // y -1 follows the field above, 56 below the directory's 85. x 40 starts the box at 50, and
    // ending at 306 it is 256 wide.
    installer.addField(kFieldCheckBox, "Icons", "ICONS", 0, 40, -1);
    installer.addField(kFieldCheckBox, "Other page", "X", 1);
    installer.addField(kFieldOther, "Unknown", "X", 0);
    // An explicit y of 300 places the field there. x -1 lands at 10, as a default field does.
    installer.addField(kFieldRadioButtons, "Mode", "MODE", 0, -1, 300, "a;b");
    gui.showPage(0);
    const auto& fields = gui.fieldControls();
    ASSERT_EQ(fields.size(), 3u);
    auto* dir = dynamic_cast<DirectoryControl*>(fields[0].get());
    auto* icons = dynamic_cast<CheckBoxControl*>(fields[1].get());
    auto* mode = dynamic_cast<RadioButtonsControl*>(fields[2].get());
    ASSERT_TRUE(dir && icons && mode);
    EXPECT_EQ(box(dir->labelWidget()), (std::vector<int>{10, 85, 296, 16}));
    EXPECT_EQ(box(icons->checkBox()), (std::vector<int>{50, 85 + 56, 256, 16}));
    EXPECT_EQ(box(mode->labelWidget()), (std::vector<int>{10, 300, 296, 16}));
    // Each field numbers its ids from 2000, so the first radio button is again 2001.
    EXPECT_EQ(platform.at(mode->button(0)).spec.controlId, 2001);

    platform.setText(dir->edit(), "E:\\New");
    platform.setChecked(icons->checkBox(), true);
    // Edits and setChecked, which is not a click, reach the variables only through commitFields.
    EXPECT_EQ(installer.variables["DIR"], "C:\\Kit");
    EXPECT_EQ(gui.commitFields(0), 0);
    EXPECT_EQ(installer.variables["DIR"], "E:\\New");
    EXPECT_EQ(installer.variables["ICONS"], "1");
    EXPECT_EQ(installer.variables["MODE"], "1");

    // Rebuilding replaces the controls and their widgets.
    const int live = platform.liveCount();
    // Rebuilding removes the old widgets before making the same number again, so the live count
    // does not change.
    EXPECT_EQ(gui.buildFieldControls(0), 0);
    EXPECT_EQ(platform.liveCount(), live);
    EXPECT_EQ(gui.fieldControls().size(), 3u);
}

TEST_F(Wizard, EveryCommandReachesTheFieldControls) {
    installer.variables = {{"ICONS", "0"}};
    installer.addField(kFieldCheckBox, "Icons", "ICONS", 0);
    platform.userActions.push_back([&] {
        auto* icons = dynamic_cast<CheckBoxControl*>(gui.fieldControls().at(0).get());
        // run builds the page's field controls and the loop hands commands to them, so the click
        // stores without any installer call beyond runPage.
        platform.click(icons->checkBox());
        platform.postQuit(0);
    });
    gui.run();
    EXPECT_EQ(installer.variables["ICONS"], "1");
    EXPECT_EQ(installer.calls, (std::vector<std::string>{"runPage 0"}));
}

TEST_F(Wizard, MessageBoxKindsAndAnswers) {
    struct Case {
        int kind;
        MessageAnswer user;
        bool answer;
        MessageButtons buttons;
    };
    // kOk answers true whatever the user presses. Unknown kinds 3 and -1 show only OK and answer
    // false.
    const Case cases[] = {
        {UiHandler::kOkCancel, MessageAnswer::Ok, true, MessageButtons::OkCancel},
        {UiHandler::kOkCancel, MessageAnswer::Cancel, false, MessageButtons::OkCancel},
        {UiHandler::kOk, MessageAnswer::Ok, true, MessageButtons::Ok},
        {UiHandler::kOk, MessageAnswer::Cancel, true, MessageButtons::Ok},
        {UiHandler::kYesNo, MessageAnswer::Yes, true, MessageButtons::YesNo},
        {UiHandler::kYesNo, MessageAnswer::No, false, MessageButtons::YesNo},
        {3, MessageAnswer::Ok, false, MessageButtons::Ok},
        {-1, MessageAnswer::Ok, false, MessageButtons::Ok},
    };
    for (const Case& c : cases) {
        platform.answers = {c.user};
        EXPECT_EQ(gui.messageBox("Disk full", c.kind), c.answer) << c.kind;
        const MessageRequest& m = platform.messages.back();
        EXPECT_EQ(m.text, "Disk full");
        EXPECT_EQ(m.caption, "Installation");
        EXPECT_EQ(m.buttons, c.buttons);
        EXPECT_FALSE(m.questionIcon);
        EXPECT_FALSE(m.hasOwner); // no window yet
    }
}

} // namespace
