// A package as an author writes one (a licence page in RTF, a banner, a check box choosing a
// file set, a directory field, a radio group of twelve items), packed with kitpack and run as
// its own process: once through the wizard on a private X server, walked forward and back with
// synthetic clicks while the screen is read, once in quiet mode.
//
// Each page carries a small picture of its own colour in its top-right corner, so a step can
// see which page the wizard shows. Every wait is bounded; a failed step kills the installer.
#include "KitWalk.h" // gtest first, then the X headers

namespace {

using namespace kitwalk;

const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Walk Kit</Fullname><MajorVersion>1</MajorVersion></ProductDesc>
  <FileSet Name="Core"><FN Dest="[DIR]">core.txt</FN></FileSet>
  <FileSet Name="Extra" Condition="[EXTRA]==1"><FN Dest="[DIR]">extra.txt</FN></FileSet>
  <Dialogs>
    <Welcome><Image x="0" y="0" w="494" h="60">banner</Image>
      <Text x="10" y="70" w="400" h="20">Welcome to Walk Kit</Text></Welcome>
    <Options><Image x="450" y="10" w="32" h="32">green</Image>
      <Field Type="CheckBox" Label="Install extras" x="10" y="70">EXTRA</Field>
      <Field Type="Directory" Label="Folder" x="10" y="100">DIR</Field></Options>
    <License><Image x="0" y="0" w="494" h="60">banner</Image>
      <RichEditText x="10" y="70" w="470" h="200">licence</RichEditText></License>
    <Flavour><Image x="450" y="10" w="32" h="32">yellow</Image>
      <Field Type="RadioButtons" Label="Flavour" Content="@ITEMS@" x="10" y="0">FLAVOUR</Field>
    </Flavour>
    <CopyProgress><Image x="450" y="10" w="32" h="32">cyan</Image>
      <Progress x="10" y="70" w="400" h="20"></Progress></CopyProgress>
    <Finish><Image x="450" y="10" w="32" h="32">blue</Image>
      <Text x="10" y="70" w="400" h="20">Done</Text></Finish>
  </Dialogs>
  <IniFiles><Add FileName="[DIR]\walk.ini" Section="Choice" Key="Flavour">[FLAVOUR]</Add></IniFiles>
  <DefValues><Value Name="DIR" DataType="value">@DIR@</Value>
    <Value Name="EXTRA" DataType="value">1</Value>
    <Value Name="FLAVOUR" DataType="value">11</Value></DefValues>
</DravoGroupInstallation>)";

const char* const kLicence = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                             "{\\b LICENCE AGREEMENT}\\par\nRead this licence carefully.\\par\n"
                             "\\tab You may install this kit.\\par\n}\n";

constexpr Marker kBanner{"banner", 200, 30, 40};
constexpr Marker kGreen{"green", 30, 190, 40};
constexpr Marker kYellow{"yellow", 230, 220, 20};
constexpr Marker kCyan{"cyan", 20, 200, 210};
constexpr Marker kBlue{"blue", 20, 40, 210};

// The walk's package in its own folder.
class WalkPackage {
public:
    WalkPackage() {
        std::string items;
        for (int i = 1; i <= 12; ++i) {
            items += (i > 1 ? ";Item " : "Item ") + std::to_string(i);
        }
        std::string description = kDescription;
        description.replace(description.find("@DIR@"), 5, inst());
        description.replace(description.find("@ITEMS@"), 7, items);
        kit_.put("install.xml", description);
        kit_.put("core.txt", "core\n");
        kit_.put("extra.txt", "extra\n");
        kit_.put("licence.rtf", kLicence);
        packed_ = kit_.pack({{"licence", "licence.rtf"}}, {{kBanner, {494, 60}},
                                                           {kGreen, {32, 32}},
                                                           {kYellow, {32, 32}},
                                                           {kCyan, {32, 32}},
                                                           {kBlue, {32, 32}}});
    }
    bool packed() const { return packed_; }
    std::string packError() const { return kit_.packError(); }
    std::string setup() const { return kit_.setup(); }
    std::string inst() const { return kit_.inst(); }
    std::string file(const char* name) const { return kit_.file(name); }
    const std::string& path() const { return kit_.path(); }

    // What a complete install leaves: both file sets (the check box is on) and the radio
    // group's choice, item 11, stored as its decimal index.
    void expectInstalled() const {
        EXPECT_EQ(qktest::readFile(inst() + "/core.txt"), "core\n");
        EXPECT_EQ(qktest::readFile(inst() + "/extra.txt"), "extra\n");
        const std::string ini = qktest::readFile(inst() + "/walk.ini");
        EXPECT_NE(ini.find("Flavour=11"), std::string::npos) << ini;
    }

private:
    KitFolder kit_;
    bool packed_ = false;
};

TEST(KitsetupWalk, WizardForwardAndBackShowsBannerAndLicenceThenInstalls) {
    qktest::PrivateXServer server("1024x768x24");
    if (server.display().empty() || access("/usr/bin/xdotool", X_OK) != 0) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    WalkPackage package;
    ASSERT_TRUE(package.packed()) << package.packError();
    WindowView screen(server.display());
    ASSERT_TRUE(screen.open());
    const pid_t pid =
        qktest::spawnChild({package.setup()}, package.path(), package.file("o"), package.file("e"));
    ASSERT_GT(pid, 0);

    // The buttons, in client coordinates of the 494 x 374 client area.
    constexpr int kButtonY = 351, kBackX = 270, kNextX = 346;
    auto banner = [&] { return screen.shows(250, 30, kBanner) && screen.shows(5, 55, kBanner); };
    auto welcome = [&] { return banner() && near(screen.pixel(240, 200), 192, 192, 192); };
    // The licence's white text area holds its bold heading and its lines, not RTF codes
    // (which would run on for far more of the first line).
    auto licence = [&] {
        return banner() && near(screen.pixel(240, 200), 255, 255, 255) &&
               screen.darkPixels(14, 74, 150, 14) > 80 && // "LICENCE AGREEMENT"
               screen.darkPixels(14, 89, 170, 14) > 60 && // "Read this licence ..."
               screen.darkPixels(14, 104, 40, 14) == 0 && // the tab before "You may ..."
               screen.darkPixels(300, 74, 160, 44) == 0;  // nothing past the heading's end
    };
    auto page = [&](const Marker& m) { return [&screen, m] { return screen.shows(466, 26, m); }; };
    auto press = [&](int x) { return [&screen, x] { screen.click(x, kButtonY); }; };
    const std::vector<WalkStep> steps = {
        {"the welcome page with its banner", welcome, press(kNextX)},
        {"the options page", page(kGreen), press(kBackX)},
        {"the welcome page again", welcome, press(kNextX)},
        {"the options page again", page(kGreen), press(kNextX)},
        {"the licence page with banner and text", licence, press(kBackX)},
        {"the options page, back from the licence", page(kGreen), press(kNextX)},
        {"the licence page again", licence, press(kNextX)},
        {"the twelve-item radio page", page(kYellow), press(kBackX)},
        {"the licence page, back from the radio page", licence, press(kNextX)},
        {"the radio page again", page(kYellow), press(kNextX)},
        {"the copy page, its install done",
         [&] { return page(kCyan)() && screen.darkPixels(kNextX - 30, kButtonY - 8, 60, 16) > 20; },
         press(kNextX)},
        {"the finish page", page(kBlue), press(kNextX)},
    };
    int status = 0;
    const bool ended = wizardEnded(pid, walkWizard(screen, "Walk Kit", "walk", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(package.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << qktest::readFile(package.file("e"));
    package.expectInstalled();
    ::unsetenv("DISPLAY");
}

TEST(KitsetupWalk, SamePackageInQuietModeInstallsAndExitsWithZero) {
    ::unsetenv("DISPLAY");
    WalkPackage package;
    ASSERT_TRUE(package.packed()) << package.packError();
    const pid_t pid = qktest::spawnChild({package.setup(), "-gui=0", "-quiet=1"}, package.path(),
                                         package.file("o"), package.file("e"));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(qktest::waitChild(pid, 20), 0) << qktest::readFile(package.file("e"));
    EXPECT_NE(qktest::readFile(package.file("o")).find("Installation completed.\n"),
              std::string::npos);
    package.expectInstalled();
}

} // namespace
