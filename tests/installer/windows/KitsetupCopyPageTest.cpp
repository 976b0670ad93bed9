// The wizard's copy page as the user sees it, the packed kit run as its own process on a private
// X server: during a long copy (a slow device, made so by the fault shim) the page is on the
// screen before the first file is written, its bar and list move with the files and inside the
// large one, and the window draws itself again when it is uncovered; Cancel once the copy is
// done says what stands and leaves with the code of what was installed; Cancel before the copy
// exits with the cancel's code and its reason on standard error. Every wait is bounded.
#include "KitWalk.h" // gtest first, then the X headers

#include <chrono>
#include <set>

namespace {

using namespace kitwalk;

const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Copy Kit</Fullname><MajorVersion>1</MajorVersion></ProductDesc>
  <FileSet Name="Core"><FN Dest="[DIR]">a.txt</FN><FN Dest="[DIR]">b.txt</FN>
    <FN Dest="[DIR]">c.txt</FN><FN Dest="[DIR]\data">large.bin</FN><FN Dest="[DIR]">d.txt</FN>
    <FN Dest="[DIR]" Executable="">post.sh</FN></FileSet>
  <PostInstall><RunProgram>[DIR]\post.sh</RunProgram></PostInstall>
  <Dialogs>
    <Welcome><Image x="450" y="10" w="32" h="32">green</Image>
      <Text x="10" y="70" w="400" h="20">Welcome to Copy Kit</Text></Welcome>
    <CopyProgress><Image x="450" y="10" w="32" h="32">cyan</Image>
      <Text Name="Destination" x="10" y="60" w="430" h="16"></Text>
      <Progress Name="Overall" x="10" y="80" w="474" h="20"></Progress>
      <List Name="Destfilelist" x="10" y="110" w="474" h="200"></List></CopyProgress>
    <Finish><Image x="450" y="10" w="32" h="32">blue</Image>
      <Text x="10" y="70" w="400" h="20">Done</Text></Finish>
  </Dialogs>
  <DefValues><Value Name="DIR" DataType="value">@DIR@</Value></DefValues>
</DravoGroupInstallation>)";

constexpr Marker kGreen{"green", 30, 190, 40};
constexpr Marker kCyan{"cyan", 20, 200, 210};
constexpr Marker kBlue{"blue", 20, 40, 210};
constexpr int kLargeSize = 24 << 20; // 24 pieces of the archive's inflating
// The buttons and the bar, in client coordinates of the 494 x 374 client area.
constexpr int kButtonY = 351, kNextX = 346, kCancelX = 446;
constexpr int kBarX = 12, kBarY = 82, kBarW = 470, kBarH = 16;

class CopyPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (server_.display().empty() || access("/usr/bin/xdotool", X_OK) != 0) {
            GTEST_SKIP() << "no Xvfb or xdotool";
        }
        ::setenv("DISPLAY", server_.display().c_str(), 1);
        std::string description = kDescription;
        description.replace(description.find("@DIR@"), 5, kit_.inst());
        kit_.put("install.xml", description);
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            kit_.put(name, std::string(name) + "\n");
        }
        kit_.put("post.sh", "#!/bin/sh\necho ran > \"$(dirname \"$0\")/post-ran\"\n");
        // Bytes that do not compress, so the large file is written as large as it is.
        std::string noise(kLargeSize, '\0');
        uint32_t x = 12345;
        for (char& c : noise) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        kit_.put("large.bin", noise);
        ASSERT_TRUE(kit_.pack({}, {{kGreen, {32, 32}}, {kCyan, {32, 32}}, {kBlue, {32, 32}}}))
            << kit_.packError();
        ASSERT_TRUE(screen_.open());
    }
    void TearDown() override {
        for (const char* name : {"LD_PRELOAD", "ASAN_OPTIONS", "QK_SLOW_UNDER", "QK_SLOW_WRITE_MS",
                                 "QK_SLOW_SYNC_MS", "DISPLAY"}) {
            ::unsetenv(name);
        }
    }

    pid_t start() {
        const pid_t pid =
            qktest::spawnChild({kit_.setup()}, kit_.path(), kit_.file("o"), kit_.file("e"));
        EXPECT_GT(pid, 0);
        return pid;
    }
    std::function<bool()> page(const Marker& m) {
        return [this, m] { return screen_.shows(466, 26, m); };
    }
    std::function<void()> press(int x) {
        return [this, x] { screen_.click(x, kButtonY); };
    }
    // Next is drawn enabled (its label dark, not greyed).
    bool nextReady() { return screen_.darkPixels(kNextX - 30, kButtonY - 8, 60, 16) > 20; }
    // How much of the bar is filled, in pixels of its inner area.
    int barFill() { return screen_.pixelsNear(kBarX, kBarY, kBarW, kBarH, 0, 0, 128); }
    size_t installedFiles() const {
        size_t n = 0;
        if (fs::is_directory(kit_.inst())) {
            for (auto it = fs::recursive_directory_iterator(kit_.inst());
                 it != fs::recursive_directory_iterator(); ++it) {
                n += it->is_regular_file() ? 1 : 0;
            }
        }
        return n;
    }
    // Covers the wizard with a black window of our own and takes it away again: true when the
    // wizard has drawn the covered part again within a second.
    bool redrawsWhenUncovered() {
        Display* d = XOpenDisplay(server_.display().c_str());
        if (d == nullptr) {
            return false;
        }
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(d, DefaultScreen(d));
        const Window cover =
            XCreateWindow(d, DefaultRootWindow(d), screen_.left(), screen_.top(),
                          unsigned(screen_.width()), unsigned(screen_.height()), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        XMapRaised(d, cover);
        XSync(d, False);
        const bool covered = within5s([&] { return near(screen_.pixel(466, 26), 0, 0, 0); });
        XDestroyWindow(d, cover);
        XSync(d, False);
        XCloseDisplay(d);
        bool back = false;
        for (int i = 0; i < 20 && !back; ++i) {
            back = page(kCyan)();
            if (!back) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return covered && back;
    }

    qktest::PrivateXServer server_{"1024x768x24"};
    KitFolder kit_;
    WindowView screen_{server_.display()};
};

TEST_F(CopyPageTest, TheCopyPageAndItsBarMoveWhileALargeCopyRuns) {
    // A slow device: every write into the installation's folder and every sync takes its time.
    ::setenv("LD_PRELOAD", FAULT_SHIM_PATH, 1);
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0", 1);
    ::setenv("QK_SLOW_UNDER", kit_.inst().c_str(), 1);
    ::setenv("QK_SLOW_WRITE_MS", "120", 1);
    ::setenv("QK_SLOW_SYNC_MS", "300", 1);
    const pid_t pid = start();
    ::unsetenv("LD_PRELOAD");

    size_t filesWhenShown = 99;
    std::set<int> fills;      // the bar's states seen during the copy
    std::set<int> fillsLarge; // ... while the large file was being written
    bool listMoved = false;
    bool redrawn = false;
    const std::string large = kit_.inst() + "/data/large.bin";
    const std::vector<WalkStep> steps = {
        {"the welcome page", page(kGreen), press(kNextX)},
        {"the copy page, shown at once", [&] { return page(kCyan)(); },
         [&] {
             filesWhenShown = installedFiles();
             // Watched until the copy is done (bounded: a minute).
             for (int i = 0; i < 1200 && !nextReady(); ++i) {
                 const int fill = barFill();
                 fills.insert(fill);
                 // A set's files go from its last to its first: d.txt comes before.
                 const bool inLarge = fs::exists(kit_.inst() + "/d.txt") && !fs::exists(large);
                 if (inLarge) {
                     fillsLarge.insert(fill);
                     listMoved = listMoved || screen_.darkPixels(14, 112, 300, 40) > 60;
                     if (!redrawn && fillsLarge.size() >= 2) {
                         screen_.saveShot("copy-large");
                         redrawn = redrawsWhenUncovered();
                     }
                 }
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
         }},
        {"the copy page, its install done", [&] { return page(kCyan)() && nextReady(); },
         press(kNextX)},
        {"the finish page", page(kBlue), press(kNextX)},
    };
    int status = 0;
    const bool ended = wizardEnded(pid, walkWizard(screen_, "Copy Kit", "copy", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(kit_.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qktest::readFile(kit_.file("e"));
    EXPECT_EQ(filesWhenShown, 0u) << "the copy page came only after files were written";
    EXPECT_GE(fills.size(), 5u) << "the bar hardly moved during the copy";
    EXPECT_GE(fillsLarge.size(), 3u) << "the bar did not move inside the large file";
    EXPECT_TRUE(listMoved) << "the list did not show the files before the large one";
    EXPECT_TRUE(redrawn) << "the window did not draw itself again during the copy";
    EXPECT_EQ(fs::file_size(large), static_cast<uintmax_t>(kLargeSize));
}

// Cancel on the copy page after the copy: everything is installed, so the question says so,
// and leaving exits with 0 and without the post-install program.
TEST_F(CopyPageTest, CancelAfterTheCopySaysItIsInstalledAndExitsWithZero) {
    const pid_t pid = start();
    WindowView box(server_.display());
    ASSERT_TRUE(box.open());
    const std::vector<WalkStep> steps = {
        {"the welcome page", page(kGreen), press(kNextX)},
        {"the copy page, its install done", [&] { return page(kCyan)() && nextReady(); },
         press(kCancelX)},
        {"the question", [&] { return box.findWindow("Installation"); },
         [&] {
             box.saveShot("copy-leave-question");
             EXPECT_GT(box.darkPixels(0, 0, box.width(), box.height()), 200) << "its text";
             box.key(box.width() / 2, box.height() / 2, "Return"); // Yes
         }},
    };
    int status = 0;
    const bool ended = wizardEnded(pid, walkWizard(screen_, "Copy Kit", "leave", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(kit_.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qktest::readFile(kit_.file("e"));
    EXPECT_EQ(qktest::readFile(kit_.file("e")), "");
    EXPECT_EQ(qktest::readFile(kit_.inst() + "/d.txt"), "d.txt\n");
    EXPECT_FALSE(fs::exists(kit_.inst() + "/post-ran")) << "the post-install program ran";
}

// A run that kept its failures ends with a message once its list is gone with the copy page:
// the message carries the FAILED lines (here five, under the reason), so it stands taller than
// the three lines of the undo question before it.
TEST_F(CopyPageTest, TheClosingMessageOfAFailedRunHoldsItsFailedLines) {
    std::string description = qktest::readFile(kit_.file("src/install.xml"));
    std::string blocked;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "post.sh"})
        blocked += std::string("<FN Dest=\"[DIR]\\blocked\">") + name + "</FN>";
    qktest::replaceAll(description, "</FileSet>", blocked + "</FileSet>");
    kit_.put("install.xml", description);
    ASSERT_TRUE(kit_.pack({}, {{kGreen, {32, 32}}, {kCyan, {32, 32}}, {kBlue, {32, 32}}}))
        << kit_.packError();
    // A file stands where the folder would be made.
    fs::create_directories(kit_.inst());
    qktest::writeFile(kit_.inst() + "/blocked", "the user's");
    const pid_t pid = start();
    WindowView question(server_.display());
    WindowView closing(server_.display());
    ASSERT_TRUE(question.open() && closing.open());
    const std::vector<WalkStep> steps = {
        {"the welcome page", page(kGreen), press(kNextX)},
        {"the undo question", [&] { return question.findWindow("Installation"); },
         [&] { question.key(question.width() / 2, question.height() / 2, "Escape"); }}, // No
        {"the copy page, its install done", [&] { return page(kCyan)() && nextReady(); },
         press(kNextX)},
        {"the finish page",
         [&, pressed = std::chrono::steady_clock::time_point()]() mutable {
             if (page(kBlue)())
                 return true;
             // On a loaded machine a click can reach the wizard while it still takes the
             // question's window down, and is lost there; once the copy page has stood with
             // Next ready for two seconds, Next is pressed again.
             const auto now = std::chrono::steady_clock::now();
             if (pressed == std::chrono::steady_clock::time_point())
                 pressed = now;
             if (now - pressed > std::chrono::seconds(2) && page(kCyan)() && nextReady()) {
                 press(kNextX)();
                 pressed = now;
             }
             return false;
         },
         press(kNextX)},
        {"the closing message", [&] { return closing.findWindow("Installation"); },
         [&] {
             closing.saveShot("failed-closing-message");
             EXPECT_GT(closing.height(), question.height() + 40)
                 << "the message does not hold the FAILED lines";
             closing.key(closing.width() / 2, closing.height() / 2, "Return");
         }},
    };
    int status = 0;
    const bool ended = wizardEnded(pid, walkWizard(screen_, "Copy Kit", "failed", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(kit_.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_EQ(qktest::readFile(kit_.file("e")),
              "kitsetup: cannot install: not everything was installed (see the FAILED lines).\n");
    EXPECT_EQ(qktest::readFile(kit_.inst() + "/blocked"), "the user's");
}

// Cancel before the copy, answered Yes: nothing is installed, the code is the cancel's and the
// reason is on standard error.
TEST_F(CopyPageTest, CancelBeforeTheCopyExitsWithOneAndSaysWhy) {
    const pid_t pid = start();
    WindowView box(server_.display());
    ASSERT_TRUE(box.open());
    const std::vector<WalkStep> steps = {
        {"the welcome page", page(kGreen), press(kCancelX)},
        {"the question", [&] { return box.findWindow("Cancel confirmation"); },
         [&] { box.key(box.width() / 2, box.height() / 2, "y"); }},
    };
    int status = 0;
    const bool ended = wizardEnded(pid, walkWizard(screen_, "Copy Kit", "cancel", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(kit_.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(qktest::readFile(kit_.file("e")),
              "kitsetup: the installation was cancelled; nothing was installed.\n");
    EXPECT_EQ(installedFiles(), 0u);
}

} // namespace
