// A kit written the way an author writes one: a plain-text licence, a banner picture without a
// size on every page, texts aligned left, centred and right, a line, a directory field whose
// folder chooser is opened and cancelled, a check box and a radio group that choose file sets,
// and a copy page with its status text, progress bar and list. Packed with kitpack and run as
// its own process on a private X server, every element is looked for where its attributes put
// it, by the screen's pixels.
//
// Each page carries a small picture of its own colour in its top-right corner, so a step can
// see which page the wizard shows. Every wait is bounded; a failed step kills the installer.
// With QK_WALK_SHOTS naming a folder, the window is saved there at every step.
#include "KitWalk.h" // gtest first, then the X headers

namespace {

using namespace kitwalk;

const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Author Kit</Fullname><MajorVersion>2</MajorVersion>
    <MinorVersion>1</MinorVersion></ProductDesc>
  <FileSet Name="Core"><FN Dest="[INSTALLDIR]">core.txt</FN></FileSet>
  <FileSet Name="Manual" Condition="[DOCS]==1"><FN Dest="[INSTALLDIR]">manual.txt</FN></FileSet>
  <FileSet Name="Small" Condition="[SIZE]==0"><FN Dest="[INSTALLDIR]">small.dat</FN></FileSet>
  <FileSet Name="Large" Condition="[SIZE]==1"><FN Dest="[INSTALLDIR]">large.dat</FN>
    <FN Dest="[INSTALLDIR]\data">large-extra.dat</FN></FileSet>
  <Dialogs>
    <Welcome>
      <Image x="0" y="0">banner</Image><Image x="460" y="10">welcome</Image>
      <Text x="10" y="70" w="474" h="20" HAlign="center">Welcome to Author Kit</Text>
      <Text x="10" y="100" w="474" h="60" HAlign="right" VAlign="bottom">Press Next to go on.</Text>
      <HLine x="10" y="170" w="474" h="2"></HLine>
      <Text x="10" y="180" w="474" h="40">First line\nSecond line</Text>
    </Welcome>
    <License>
      <Image x="0" y="0">banner</Image><Image x="460" y="10">licence</Image>
      <RichEditText x="10" y="60" w="474" h="240">LICENSE.txt</RichEditText>
    </License>
    <Options>
      <Image x="0" y="0">banner</Image><Image x="460" y="10">options</Image>
      <Field Type="Directory" Label="Install to" x="0" y="70">INSTALLDIR</Field>
      <Field Type="CheckBox" Label="Install the manual">DOCS</Field>
      <Field Type="RadioButtons" Label="Size" Content="Small;Large">SIZE</Field>
    </Options>
    <CopyProgress>
      <Image x="0" y="0">banner</Image><Image x="460" y="10">copy</Image>
      <Text Name="Destination" x="10" y="60" w="474" h="16"></Text>
      <Progress Name="Overall" x="10" y="80" w="474" h="20"></Progress>
      <List Name="Destfilelist" x="10" y="110" w="474" h="200"></List>
    </CopyProgress>
    <Finish>
      <Image x="0" y="0">banner</Image><Image x="460" y="10">finish</Image>
      <Text x="10" y="70" w="474" h="20">Author Kit is installed.</Text>
    </Finish>
  </Dialogs>
  <DefValues><Value Name="INSTALLDIR" DataType="value">@DIR@</Value>
    <Value Name="DOCS" DataType="value">1</Value>
    <Value Name="SIZE" DataType="value">0</Value></DefValues>
</DravoGroupInstallation>)";

// The licence as a LICENSE.txt: CR LF line ends, tabs, a non-ASCII letter, and long enough to
// scroll.
std::string licenceText() {
    std::string text = "AUTHOR KIT LICENCE\r\n\r\n1.\tYou may install this kit.\r\n"
                       "2.\tCaf\xc3\xa9 owners may too.\r\n";
    for (int i = 3; i <= 80; ++i) {
        text += std::to_string(i) + ".\tClause " + std::to_string(i) + " of the licence.\r\n";
    }
    return text;
}

constexpr Marker kBanner{"banner", 200, 30, 40};
constexpr Marker kWelcome{"welcome", 30, 190, 40};
constexpr Marker kLicence{"licence", 230, 220, 20};
constexpr Marker kOptions{"options", 200, 60, 210};
constexpr Marker kCopy{"copy", 20, 200, 210};
constexpr Marker kFinish{"finish", 20, 40, 210};
constexpr int kBannerW = 300, kBannerH = 50, kMarkerSize = 24;

// Client coordinates of the 494 x 374 client area.
constexpr int kButtonY = 351, kNextX = 346;
constexpr int kGrey = 192; // the window's background

TEST(KitsetupAuthorWalk, EveryElementKindIsWhereItsAttributesPutIt) {
    qktest::PrivateXServer server("1024x768x24");
    if (server.display().empty() || access("/usr/bin/xdotool", X_OK) != 0) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    KitFolder kit;
    std::string description = kDescription;
    description.replace(description.find("@DIR@"), 5, kit.inst());
    kit.put("install.xml", description);
    for (const char* name :
         {"core.txt", "manual.txt", "small.dat", "large.dat", "large-extra.dat"}) {
        kit.put(name, std::string(name) + "\n");
    }
    kit.put("LICENSE.txt", licenceText());
    ASSERT_TRUE(kit.pack({{"LICENSE.txt", "LICENSE.txt"}}, {{kBanner, {kBannerW, kBannerH}},
                                                            {kWelcome, {kMarkerSize, kMarkerSize}},
                                                            {kLicence, {kMarkerSize, kMarkerSize}},
                                                            {kOptions, {kMarkerSize, kMarkerSize}},
                                                            {kCopy, {kMarkerSize, kMarkerSize}},
                                                            {kFinish, {kMarkerSize, kMarkerSize}}}))
        << kit.packError();
    WindowView screen(server.display());
    WindowView chooser(server.display());
    ASSERT_TRUE(screen.open() && chooser.open());
    const pid_t pid = qktest::spawnChild({kit.setup()}, kit.path(), kit.file("o"), kit.file("e"));
    ASSERT_GT(pid, 0);

    auto grey = [&](int x, int y) { return near(screen.pixel(x, y), kGrey, kGrey, kGrey); };
    // The banner at its own size on every page, and the page's marker at its own size.
    auto page = [&](const Marker& m) {
        return [&screen, m] {
            return screen.shows(kBannerW / 2, kBannerH / 2, kBanner) &&
                   screen.shows(460 + kMarkerSize / 2, 10 + kMarkerSize / 2, m);
        };
    };
    auto expectPictureSizes = [&](const Marker& m) {
        EXPECT_TRUE(screen.shows(2, 2, kBanner) &&
                    screen.shows(kBannerW - 2, kBannerH - 2, kBanner))
            << m.key << ": the banner fills its own size";
        EXPECT_TRUE(grey(kBannerW + 3, kBannerH / 2) && grey(kBannerW / 2, kBannerH + 3))
            << m.key << ": the banner ends at its own size";
        EXPECT_TRUE(screen.shows(461, 11, m) && screen.shows(460 + kMarkerSize - 2, 33, m) &&
                    grey(460 + kMarkerSize + 2, 20) && grey(470, 10 + kMarkerSize + 2))
            << m.key << ": the marker at its own size";
    };
    // The check box's mark and the radio items' dots, in the options page's field rows.
    constexpr int kCheckY = 70 + 56, kSmallY = kCheckY + 24 + 25, kLargeY = kSmallY + 24;
    auto checkMark = [&] { return screen.darkPixels(12, kCheckY + 2, 14, 12); };
    auto dot = [&](int y) { return screen.darkPixels(32, y + 2, 14, 12); };
    int checkedMark = 0;
    const auto nextButtonReady = [&] {
        return screen.darkPixels(kNextX - 30, kButtonY - 8, 60, 16) > 20;
    };

    const std::vector<WalkStep> steps = {
        {"the welcome page",
         [&] { return page(kWelcome)() && screen.darkPixels(180, 70, 134, 20) > 30; },
         [&] {
             expectPictureSizes(kWelcome);
             // Centred: the text stands in the middle of its 474 pixels, nothing at the sides.
             EXPECT_EQ(screen.darkPixels(10, 70, 160, 20), 0) << "centred text, left side";
             EXPECT_EQ(screen.darkPixels(330, 70, 154, 20), 0) << "centred text, right side";
             // Right-aligned, drawn from the top of its box (the window draws no vertical
             // alignment).
             EXPECT_GT(screen.darkPixels(360, 100, 124, 16), 20) << "right-aligned text";
             EXPECT_EQ(screen.darkPixels(10, 100, 340, 60), 0) << "nothing left of it";
             EXPECT_EQ(screen.darkPixels(360, 118, 124, 42), 0) << "one line at the top";
             // The line: two pixels high across its width, background around it.
             const Rgb line = screen.pixel(240, 170);
             EXPECT_LT(line.r + line.g + line.b, 3 * 150) << "the line is drawn";
             EXPECT_LT(screen.pixel(12, 171).r, 150) << "the line's left end";
             EXPECT_LT(screen.pixel(482, 171).r, 150) << "the line's right end";
             EXPECT_TRUE(grey(240, 167) && grey(240, 174) && grey(6, 171) && grey(488, 171))
                 << "nothing around the line";
             // "\n" in the text makes two lines.
             EXPECT_GT(screen.darkPixels(10, 180, 120, 14), 20) << "first line";
             EXPECT_GT(screen.darkPixels(10, 195, 120, 14), 20) << "second line";
             screen.click(kNextX, kButtonY);
         }},
        {"the licence page",
         [&] {
             return page(kLicence)() && near(screen.pixel(240, 280), 255, 255, 255) &&
                    screen.darkPixels(14, 62, 160, 14) > 40;
         },
         [&] {
             expectPictureSizes(kLicence);
             EXPECT_GT(screen.pixelsNear(12, 62, 440, 230, 255, 255, 255), 440 * 230 / 2)
                 << "the box is white";
             EXPECT_EQ(screen.darkPixels(14, 77, 440, 12), 0) << "the empty second line";
             // "1.", the tab's gap, then the clause.
             EXPECT_GT(screen.darkPixels(12, 90, 20, 16), 3) << "the clause number";
             EXPECT_EQ(screen.darkPixels(30, 92, 26, 12), 0) << "the tab";
             EXPECT_GT(screen.darkPixels(62, 92, 100, 12), 40) << "the clause";
             // The scroll bar's lower arrow.
             screen.click(476, 292);
         }},
        // The heading has gone up: the top line is a clause, with its tab's gap.
        {"the licence scrolled",
         [&] {
             return screen.darkPixels(30, 62, 26, 14) == 0 &&
                    screen.darkPixels(62, 62, 100, 14) > 40;
         },
         [&] {
             screen.click(kNextX, kButtonY); // I agree
         }},
        {"the options page",
         [&] { return page(kOptions)() && near(screen.pixel(470, 92), 255, 255, 255); },
         [&] {
             expectPictureSizes(kOptions);
             EXPECT_GT(screen.darkPixels(10, 70, 100, 16), 20) << "the directory label";
             EXPECT_GT(screen.darkPixels(12, 88, 200, 20), 40) << "the folder in the edit box";
             EXPECT_GT(screen.darkPixels(400, 66, 70, 20), 20) << "Browse...";
             EXPECT_GT(screen.darkPixels(30, kCheckY, 150, 16), 20) << "the check box's label";
             EXPECT_GT(screen.darkPixels(10, kCheckY + 24, 60, 16), 10) << "the radio label";
             checkedMark = checkMark();
             EXPECT_GT(dot(kSmallY), dot(kLargeY) + 5) << "Small is chosen";
             screen.click(432, 76); // Browse...
         }},
        {"the folder chooser", [&] { return chooser.findWindow("Install to"); },
         [&] {
             // Next, pressed while the chooser is open, is not taken.
             const int nx = screen.left() + kNextX, ny = screen.top() + kButtonY;
             EXPECT_FALSE(nx >= chooser.left() && nx < chooser.left() + chooser.width() &&
                          ny >= chooser.top() && ny < chooser.top() + chooser.height())
                 << "the chooser covers the Next button";
             screen.click(kNextX, kButtonY);
             chooser.key(chooser.width() / 2, 10, "Escape");
         }},
        // Gone, and the part of the wizard it covered drawn again: whichever page that shows.
        {"the chooser cancelled",
         [&] {
             return !chooser.findWindow("Install to") &&
                    (page(kOptions)() || page(kCopy)() || page(kFinish)());
         },
         [&] {
             EXPECT_TRUE(page(kOptions)()) << "Next did nothing while the chooser was open";
             screen.click(18, kCheckY + 8); // the manual off
         }},
        {"the check box cleared", [&] { return checkMark() + 10 < checkedMark; },
         [&] {
             EXPECT_TRUE(page(kOptions)()) << "still the options page once the chooser closed";
             screen.click(38, kLargeY + 8);
         }},
        {"Large chosen", [&] { return dot(kLargeY) > dot(kSmallY) + 5; },
         [&] { screen.click(kNextX, kButtonY); }},
        {"the copy page, its install done",
         [&] {
             return page(kCopy)() && nextButtonReady() &&
                    screen.pixelsNear(12, 82, 470, 16, 0, 0, 128) > 470 * 16 * 3 / 4;
         },
         [&] {
             expectPictureSizes(kCopy);
             // The bar is full from end to end.
             EXPECT_TRUE(near(screen.pixel(14, 90), 0, 0, 128) &&
                         near(screen.pixel(479, 90), 0, 0, 128))
                 << "the progress bar is full";
             EXPECT_GT(screen.darkPixels(10, 60, 200, 16), 40) << "the status text";
             EXPECT_GT(screen.darkPixels(14, 112, 300, 40), 60) << "the list's lines";
             EXPECT_GT(screen.pixelsNear(14, 200, 440, 100, 255, 255, 255), 440 * 100 / 2)
                 << "the list is white below its lines";
             screen.click(kNextX, kButtonY);
         }},
        {"the finish page", [&] { return page(kFinish)() && nextButtonReady(); },
         [&] {
             expectPictureSizes(kFinish);
             EXPECT_GT(screen.darkPixels(10, 70, 160, 20), 40) << "the finish text";
             screen.click(kNextX, kButtonY); // Finish
         }},
    };

    int status = 0;
    const bool ended =
        wizardEnded(pid, walkWizard(screen, "Author Kit - ver. ", "author", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(kit.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qktest::readFile(kit.file("e"));
    // The core, the large set (the radio group), not the manual (the check box cleared).
    EXPECT_EQ(qktest::readFile(kit.inst() + "/core.txt"), "core.txt\n");
    EXPECT_EQ(qktest::readFile(kit.inst() + "/large.dat"), "large.dat\n");
    EXPECT_EQ(qktest::readFile(kit.inst() + "/data/large-extra.dat"), "large-extra.dat\n");
    EXPECT_FALSE(fs::exists(kit.inst() + "/manual.txt"));
    EXPECT_FALSE(fs::exists(kit.inst() + "/small.dat"));
    ::unsetenv("DISPLAY");
}

// A kit that only shows pages: it has nothing to install, so it ends on its Finish page, not
// on BadFinish, and exits with 0.
TEST(KitsetupAuthorWalk, AKitWithoutACopyPageEndsOnFinish) {
    qktest::PrivateXServer server("1024x768x24");
    if (server.display().empty() || access("/usr/bin/xdotool", X_OK) != 0) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    KitFolder kit;
    kit.put("install.xml", R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Notes Kit</Fullname><MajorVersion>1</MajorVersion></ProductDesc>
  <Dialogs>
    <Welcome><Image x="460" y="10">welcome</Image></Welcome>
    <Readme><Image x="460" y="10">licence</Image>
      <RichEditText x="10" y="60" w="474" h="240">README.txt</RichEditText></Readme>
    <Finish><Image x="460" y="10">finish</Image></Finish>
    <BadFinish Special="1"><Image x="460" y="10">copy</Image></BadFinish>
  </Dialogs>
  <DefValues></DefValues>
</DravoGroupInstallation>)");
    kit.put("README.txt", "Read me.\r\n");
    ASSERT_TRUE(kit.pack({{"README.txt", "README.txt"}}, {{kWelcome, {kMarkerSize, kMarkerSize}},
                                                          {kLicence, {kMarkerSize, kMarkerSize}},
                                                          {kFinish, {kMarkerSize, kMarkerSize}},
                                                          {kCopy, {kMarkerSize, kMarkerSize}}}))
        << kit.packError();
    WindowView screen(server.display());
    ASSERT_TRUE(screen.open());
    const pid_t pid = qktest::spawnChild({kit.setup()}, kit.path(), kit.file("o"), kit.file("e"));
    ASSERT_GT(pid, 0);
    auto page = [&](const Marker& m) {
        return
            [&screen, m] { return screen.shows(460 + kMarkerSize / 2, 10 + kMarkerSize / 2, m); };
    };
    auto next = [&] { screen.click(kNextX, kButtonY); };
    const std::vector<WalkStep> steps = {
        {"the welcome page", page(kWelcome), next},
        {"the readme page", page(kLicence), next},
        {"the finish page", page(kFinish), next},
    };
    int status = 0;
    const bool ended =
        wizardEnded(pid, walkWizard(screen, "Notes Kit - ver. ", "notes", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(kit.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qktest::readFile(kit.file("e"));
    ::unsetenv("DISPLAY");
}

// A folder name typed into the folder chooser of a Directory field, at xdotool's own pace, is
// the folder installed into: below the folder the chooser shows, whole, whatever the program's
// working folder.
TEST(KitsetupAuthorWalk, ANameTypedIntoTheFolderChooserIsTheFolderInstalledInto) {
    qktest::PrivateXServer server("1024x768x24");
    if (server.display().empty() || access("/usr/bin/xdotool", X_OK) != 0) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    KitFolder kit;
    std::string description = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Folder Kit</Fullname><MajorVersion>1</MajorVersion></ProductDesc>
  <FileSet Name="Core"><FN Dest="[INSTALLDIR]">core.txt</FN></FileSet>
  <Dialogs>
    <Options><Image x="460" y="10">options</Image>
      <Field Type="Directory" Label="Install to" x="0" y="70">INSTALLDIR</Field></Options>
    <CopyProgress><Image x="460" y="10">copy</Image></CopyProgress>
    <Finish><Image x="460" y="10">finish</Image></Finish>
  </Dialogs>
  <DefValues><Value Name="INSTALLDIR" DataType="value">@DIR@</Value></DefValues>
</DravoGroupInstallation>)";
    description.replace(description.find("@DIR@"), 5, kit.inst());
    fs::create_directories(kit.inst());
    kit.put("install.xml", description);
    kit.put("core.txt", "core\n");
    ASSERT_TRUE(kit.pack({}, {{kOptions, {kMarkerSize, kMarkerSize}},
                              {kCopy, {kMarkerSize, kMarkerSize}},
                              {kFinish, {kMarkerSize, kMarkerSize}}}))
        << kit.packError();
    WindowView screen(server.display());
    WindowView chooser(server.display());
    ASSERT_TRUE(screen.open() && chooser.open());
    const pid_t pid = qktest::spawnChild({kit.setup()}, kit.path(), kit.file("o"), kit.file("e"));
    ASSERT_GT(pid, 0);
    auto page = [&](const Marker& m) {
        return
            [&screen, m] { return screen.shows(460 + kMarkerSize / 2, 10 + kMarkerSize / 2, m); };
    };
    const auto nextButtonReady = [&] {
        return screen.darkPixels(kNextX - 30, kButtonY - 8, 60, 16) > 20;
    };
    auto next = [&] { screen.click(kNextX, kButtonY); };
    const std::vector<WalkStep> steps = {
        {"the options page", page(kOptions), [&] { screen.click(432, 76); }}, // Browse...
        {"the folder chooser", [&] { return chooser.findWindow("Install to"); },
         [&] {
             // The name field has the focus, its folder selected: the name is typed over it.
             windowtest::xdotool({"mousemove", std::to_string(chooser.left() + chooser.width() / 2),
                                  std::to_string(chooser.top() + 10), "type", "chosen folder"});
             chooser.key(chooser.width() / 2, 10, "Return");
         }},
        {"the chooser closed",
         [&] { return !chooser.findWindow("Install to") && page(kOptions)(); }, next},
        {"the copy page, its install done", [&] { return page(kCopy)() && nextButtonReady(); },
         next},
        {"the finish page", [&] { return page(kFinish)() && nextButtonReady(); }, next},
    };
    int status = 0;
    const bool ended =
        wizardEnded(pid, walkWizard(screen, "Folder Kit - ver. ", "folder", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(kit.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qktest::readFile(kit.file("e"));
    EXPECT_EQ(qktest::readFile(kit.inst() + "/chosen folder/core.txt"), "core\n");
    ::unsetenv("DISPLAY");
}

} // namespace
