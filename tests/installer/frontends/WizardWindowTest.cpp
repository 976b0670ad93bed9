// The wizard in a real FLTK window on a private X server: synthetic clicks and keys with
// xdotool and a few screen pixels. Every step waits (bounded) for what it can see on the screen.

#include "WindowScript.h" // gtest first, then the X headers

#include "installer/frontends/GuiHandler.h"
#include "installer/frontends/fltk/FltkWizardPlatform.h"

#include "FakeInstaller.h"

#include <FL/Fl_Text_Display.H>
#include <FL/fl_ask.H>

#include <optional>
#include <string>
#include <vector>

// Sanitizer builds: the leak checker ignores what the system's font library keeps for the life
// of the process.
extern "C" const char* __lsan_default_suppressions() {
    // The sanitizer reads one suppression per line; a leak whose stack passes through the font
    // library's shared object is left out of the report.
    return "leak:libfontconfig.so\n";
}

using namespace wizardtest;
using namespace windowtest;

namespace {

// Client-area positions of the buttons (client size 494 x 374).
constexpr int kNextX = 494 - 185 + 37, kBackX = 494 - 260 + 37, kCancelX = 494 - 85 + 37;
// Each position is an offset from the client's right or bottom edge plus a step inward, so the
// click lands inside a button: Next is at x 346, Back at 271, Cancel at 446, all at y 351.
constexpr int kButtonY = 374 - 35 + 12;

// A picture entry of one colour (blue, green, red, unused bytes).
std::string picture(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    // An 8-byte header, then 4 bytes per pixel: picture(8, 8, ...) gives 264 bytes. Width goes
    // into bytes 0 and 1 and height into bytes 4 and 5, low byte first; the other header bytes
    // stay zero, so only sizes below 65536 come through intact (500 is written as 0xF4, 0x01).
    std::string bytes(8 + size_t(w) * h * 4, '\0');
    bytes[0] = static_cast<char>(w & 255);
    bytes[1] = static_cast<char>(w >> 8);
    bytes[4] = static_cast<char>(h & 255);
    bytes[5] = static_cast<char>(h >> 8);
    // Pixel i starts at byte 8 + 4i; its fourth byte keeps the zero from the string's fill.
    for (int i = 0; i < w * h; ++i) {
        bytes[8 + i * 4 + 0] = static_cast<char>(b);
        bytes[8 + i * 4 + 1] = static_cast<char>(g);
        bytes[8 + i * 4 + 2] = static_cast<char>(r);
    }
    return bytes;
}

// One wizard on the screen with its script: the window's origin is known from the first step on.
struct WindowFixture : ::testing::Test {
    // Members are built in this order: gui takes platform, and the script's callbacks ask platform
    // for its window when they run.
    wizard::FltkWizardPlatform platform;
    FakeInstaller installer;
    GuiHandler gui{platform};
    // An aborted script posts 99 as the loop's result, so a runWizard() that expects 0 also fails
    // on a timeout.
    Script script{[this] { return platform.window(); }, [this] { platform.postQuit(99); }};
    // Screen position of the client area's top-left corner, filled in by the first step's act;
    // click() and pixel() add it to client coordinates.
    int wx = 0, wy = 0;

    void SetUp() override {
        // Skipping in SetUp skips the test body as well, so nothing below runs without a private
        // server and xdotool.
        if (!useOwnDisplay()) {
            GTEST_SKIP() << "no Xvfb or xdotool";
        }
        gui.attach(&installer);
        // Added before each test body adds its own steps, so every later step runs with wx and wy
        // already known.
        script.add(
            "the wizard is on the screen", [this] { return viewable(platform.window()); },
            [this] { screenOrigin(platform.window(), wx, wy); });
    }
    void click(int x, int y) {
        xdotool({"mousemove", std::to_string(wx + x), std::to_string(wy + y), "click", "1"});
    }
    Rgb pixel(int x, int y) { return screenPixel(wx + x, wy + y); }
    // Pixels of a client rectangle dark enough to be text.
    int darkPixels(int x, int y, int w, int h) {
        // Each pixel is a separate read from the server (a sync and an image fetch), so callers
        // keep their rectangles small.
        int dark = 0;
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                const Rgb p = pixel(i, j);
                // Dark means a channel sum below 200: black text (0) counts, the grey background
                // (576) and white (765) do not.
                dark += (p.r + p.g + p.b) < 200 ? 1 : 0;
            }
        }
        return dark;
    }
    // The page's text box, or null.
    Fl_Text_Display* textBox() {
        // Only the window's direct children are searched, and the first text display among them is
        // returned.
        for (int i = 0; i < platform.window()->children(); ++i) {
            if (auto* t = dynamic_cast<Fl_Text_Display*>(platform.window()->child(i))) {
                return t;
            }
        }
        return nullptr;
    }
    std::string textBoxText() {
        Fl_Text_Display* box = textBox();
        if (box == nullptr) {
            return "(no text box)";
        }
        // The buffer hands back a malloc'd copy, which is why it is released with free() once
        // copied.
        char* shown = box->buffer()->text();
        std::string out = shown;
        free(shown);
        return out;
    }
    // Runs the wizard to its end; the script must have run to its last step.
    int runWizard() {
        // This last step never becomes ready, so it is the loop's own end, not the script, that
        // stops the test; if the loop does not end, the step times out after five seconds and the
        // abort posts 99.
        script.add(
            "the loop ends", [] { return false; }, [] {});
        // The timer is armed before the loop starts, since the steps only run from inside it.
        script.start();
        const int result = gui.run();
        // Removes the step timer and any late-dialog timer, so no callback fires into this fixture
        // after the test.
        script.finish();
        return result;
    }
};

using WizardWindow = WindowFixture;

TEST_F(WizardWindow, ShowsThePageTakesClicksAndEndsWhenFinished) {
    // Each element is name, kind, x, y, width, height and text; two pages, so the second Next
    // finishes.
    installer.pages = {
        {{"Title", kElementText, 10, 10, 300, 20, "Welcome"},
         {"Overall", kElementProgress, 10, 40, 200, 20, ""},
         {"Logo", kElementImage, 400, 10, 50, 50, "logo"}},
        {{"Done", kElementText, 10, 10, 300, 20, "Finished"}},
    };
    // An 8 x 8 red picture in a 50 x 50 element: x 404 falls inside the picture, x 412 lies past
    // its right edge at 408 and must show background.
    installer.entries = {{"logo", picture(8, 8, 255, 0, 0)}};
    installer.variables = {{"ICONS", "0"}};
    installer.addField(kFieldCheckBox, "Make icons", "ICONS", 0);
    script.add(
        "first page drawn", [] { return true; },
        [this] {
            // flush() draws at once, so the next step's pixel test sees the new value.
            gui.setOverallProgress(100);
            Fl::flush();
        });
    script.add(
        "full progress bar", [this] { return near(pixel(110, 50), 0, 0, 128); },
        [this] {
            EXPECT_TRUE(near(pixel(400, 200), 192, 192, 192)) << "background";
            EXPECT_TRUE(near(pixel(404, 14), 255, 0, 0)) << "picture";
            EXPECT_TRUE(near(pixel(412, 14), 192, 192, 192))
                << "the picture's own size, not the element's";
            EXPECT_STREQ(platform.window()->label(), "Quon Kit - ver. 9.0.1");
            EXPECT_STREQ(platform.window()->xclass(), "DS::INSTALLER");
            click(17, 85 + 8); // the check box
        });
    script.add(
        "check box stored", [this] { return installer.variables["ICONS"] == "1"; },
        [this] { click(kNextX, kButtonY); });
    script.add(
        "second page", [this] { return installer.currentPage == 1; },
        [this] {
            // Besides the page's one text element the window holds the five children named in the
            // message.
            EXPECT_EQ(platform.window()->children(), 5 + 1) << "buttons, separator, one text";
            click(kNextX, kButtonY); // Next on the last page ends the loop
        });
    EXPECT_EQ(runWizard(), 0);
    EXPECT_TRUE(installer.finished);
    // Each page shown records a runPage and each Next a next call; nothing else reaches the
    // installer.
    EXPECT_EQ(installer.calls,
              (std::vector<std::string>{"runPage 0", "next", "runPage 1", "next"}));
}

TEST_F(WizardWindow, CancelAsksFirstAndEndsOnlyOnYes) {
    installer.pages = {{{"Title", kElementText, 10, 10, 300, 20, "Welcome"}}};
    // The fake's cancel handler stores the answer of the confirmation, so the test reads what the
    // question returned.
    installer.onCancel = [&](UiHandler* ui) { installer.cancelled = ui->confirmCancel(); };
    const char* kQuestion = "Cancel confirmation";
    script.add(
        "wizard", [] { return true; }, [this] { click(kCancelX, kButtonY); });
    // The question's own loop runs these steps while it waits.
    script.add(
        "question shown", [&] { return shownDialog(kQuestion) != nullptr; },
        [&] {
            EXPECT_TRUE(fl_message_icon()->visible()) << "the question has its mark";
            // Return takes the default button; the next step expects No.
            keyInto(shownDialog(kQuestion), "Return");
        });
    script.add(
        "question answered", [&] { return windowTitled(kQuestion) == nullptr; },
        [&] {
            EXPECT_FALSE(installer.cancelled) << "No is the default answer";
            // Cancel again reopens the question; Escape must also mean No.
            click(kCancelX, kButtonY);
        });
    script.add(
        "question shown again", [&] { return shownDialog(kQuestion) != nullptr; },
        [&] { keyInto(shownDialog(kQuestion), "Escape"); });
    script.add(
        "question answered again", [&] { return windowTitled(kQuestion) == nullptr; },
        [&] {
            EXPECT_FALSE(installer.cancelled);
            click(kCancelX, kButtonY);
        });
    script.add(
        "question shown a third time", [&] { return shownDialog(kQuestion) != nullptr; },
        [&] { keyInto(shownDialog(kQuestion), "y"); });
    EXPECT_EQ(runWizard(), 0);
    EXPECT_TRUE(installer.cancelled);
    EXPECT_EQ(installer.calls,
              (std::vector<std::string>{"runPage 0", "cancel", "cancel", "cancel"}));
}

// Sends the window manager's close request (the close box) to the window.
void closeBox(Fl_Window* window) {
    // Zero-initialised so unset fields are 0. With no window manager on this server, the client
    // message is sent straight to the wizard's own window with no event mask, which delivers it to
    // the client that created that window.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = fl_xid(window);
    event.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The first long of a protocol message names the protocol; WM_DELETE_WINDOW is what a close
    // box sends.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
    XSendEvent(fl_display, fl_xid(window), False, NoEventMask, &event);
    XFlush(fl_display);
}

TEST_F(WizardWindow, EscapeAndTheCloseBoxAskTheCancelQuestion) {
    installer.pages = {{{"Title", kElementText, 10, 10, 300, 20, "Welcome"}}};
    installer.onCancel = [&](UiHandler* ui) { installer.cancelled = ui->confirmCancel(); };
    const char* kQuestion = "Cancel confirmation";
    script.add(
        "wizard", [] { return true; }, [this] { keyInto(platform.window(), "Escape"); });
    script.add(
        "question after Escape", [&] { return shownDialog(kQuestion) != nullptr; },
        [&] { keyInto(shownDialog(kQuestion), "Escape"); }); // No
    script.add(
        "answered No", [&] { return windowTitled(kQuestion) == nullptr; },
        [&] {
            EXPECT_FALSE(installer.cancelled);
            EXPECT_TRUE(viewable(platform.window())) << "No keeps the wizard";
            closeBox(platform.window());
        });
    script.add(
        "question after the close box", [&] { return shownDialog(kQuestion) != nullptr; },
        [&] { keyInto(shownDialog(kQuestion), "y"); });
    EXPECT_EQ(runWizard(), 0);
    EXPECT_TRUE(installer.cancelled);
    // Yes on the question ends the loop but leaves the window shown.
    EXPECT_EQ(platform.window() != nullptr && viewable(platform.window()), true)
        << "the window lives until the program ends";
    EXPECT_EQ(installer.calls, (std::vector<std::string>{"runPage 0", "cancel", "cancel"}));
}

// A licence page (rich text) with a banner: forward, back and forward again, each page change
// deleting the text box of the page before; the banner's and the text's pixels on the screen.
TEST_F(WizardWindow, LicencePageForwardAndBackWithBannerAndText) {
    const std::vector<ElementSpec> licence = {
        {"Banner", kElementImage, 0, 0, 494, 60, "banner"},
        {"Licence", kElementRichEditText, 10, 70, 474, 200, "licence"},
        {"Note", kElementText, 10, 280, 474, 30, "Mail us @ support@example.com\r\nsecond line"}};
    installer.pages = {{{"Title", kElementText, 10, 10, 300, 20, "Welcome"}},
                       licence,
                       {{"Done", kElementText, 10, 10, 300, 20, "Finished"}}};
    // The banner is 500 pixels wide in a 494-wide element on a 494-wide client, so its last column
    // seen is x 493.
    installer.entries = {{"banner", picture(500, 60, 0, 160, 0)},
                         {"licence",
                          "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 "
                          "{\\b WWWWWWWWWWWWWWWWWWWW}\\par Caf\\'e9 \\{x\\}\\tab end\\par}"}};
    // With backMoves set, Back really returns to the previous page, which then builds a fresh text
    // box.
    installer.backMoves = true;
    script.add(
        "welcome", [] { return true; }, [this] { click(kNextX, kButtonY); });
    auto licenceShown = [this] {
        // The page index can change before drawing ends; the banner's green at (250, 30), grey on
        // the welcome page, shows the new page is drawn.
        return installer.currentPage == 1 && near(pixel(250, 30), 0, 160, 0);
    };
    script.add("licence page with its banner", licenceShown, [&, this] {
        EXPECT_TRUE(near(pixel(2, 2), 0, 160, 0)) << "banner at its corner";
        EXPECT_TRUE(near(pixel(493, 59), 0, 160, 0)) << "banner cut at the window's edge";
        EXPECT_EQ(textBoxText(), "WWWWWWWWWWWWWWWWWWWW\nCaf\xc3\xa9 {x}\tend\n");
        // The bold first line leaves dark pixels where the text box starts.
        EXPECT_GT(darkPixels(14, 72, 186, 18), 100) << "the licence text is drawn";
        for (int i = 0; i < platform.window()->children(); ++i) {
            const char* label = platform.window()->child(i)->label();
            // rfind with position 0 is a prefix test: only the label starting "Mail" is checked.
            if (label != nullptr && std::string(label).rfind("Mail", 0) == 0) {
                EXPECT_STREQ(label, "Mail us @@ support@@example.com\nsecond line")
                    << "'@' doubled for the toolkit, line end as its own";
            }
        }
        click(kBackX, kButtonY);
    });
    script.add(
        "back on the welcome page",
        [this] { return installer.currentPage == 0 && near(pixel(250, 30), 192, 192, 192); },
        [this] { click(kNextX, kButtonY); });
    script.add("licence again", licenceShown, [this] { click(kNextX, kButtonY); });
    script.add(
        "last page", [this] { return installer.currentPage == 2; },
        [this] { click(kNextX, kButtonY); });
    EXPECT_EQ(runWizard(), 0);
    EXPECT_TRUE(installer.finished);
}

// Every form a licence entry takes, one page each: plain text (the usual LICENSE.txt) with its
// line ends, tabs and characters from either code page, an empty and a missing entry, and one
// long enough to scroll. The text box shows each, and takes a plain text after a rich one.
TEST_F(WizardWindow, EveryFormOfLicenceTextIsShown) {
    struct Form {
        const char* name;
        // An empty optional means no entry is put into the archive at all, unlike the empty
        // string.
        std::optional<std::string> entry; // none: the archive has no such entry
        std::string shown;
        bool drawn; // dark pixels on the first line
    };
    std::string longText;
    // Three hundred lines, far more than a 200-pixel box shows, so the box gets a scroll bar.
    for (int i = 1; i <= 300; ++i) {
        longText += "Clause " + std::to_string(i) + " of the licence\n";
    }
    const Form forms[] = {
        {"plain text", "LICENCE AGREEMENT\nRead it carefully.\n",
         "LICENCE AGREEMENT\nRead it carefully.\n", true},
        {"CR LF line ends", "LICENCE\r\nSecond line\r\nThird\r", "LICENCE\nSecond line\nThird\n",
         true},
        {"tabs", "Name\tValue\n", "Name\tValue\n", true},
        {"UTF-8", "Caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d",
         "Caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d", true},
        {"Windows-1252", "Caf\xe9 \x93quoted\x94 \xc3(",
         "Caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d \xc3\x83(", true},
        {"UTF-16",
         std::string("\xff\xfe"
                     "L\0i\0c\0\xe9\0n\0c\0e\0\r\0\n\0",
                     20),
         "Lic\xc3\xa9nce\n", true},
        {"empty entry", std::string(), "", false},
        {"missing entry", std::nullopt, "", false},
        {"long text", longText, longText, true},
    };
    constexpr int kBoxX = 10, kBoxY = 70, kBoxW = 474, kBoxH = 200;
    for (const Form& form : forms) {
        const std::string key = std::string("licence ") + form.name;
        installer.pages.push_back(
            {{"Licence", kElementRichEditText, kBoxX, kBoxY, kBoxW, kBoxH, key}});
        // The missing form gets a page but no entry under its key.
        if (form.entry) {
            installer.entries[key] = *form.entry;
        }
    }
    // A status line shown in a text box that held a rich text.
    installer.pages.push_back(
        {{"Destination", kElementRichEditText, kBoxX, kBoxY, kBoxW, kBoxH, "rich"}});
    installer.entries["rich"] = "{\\rtf1 {\\b Bold} text\\par}";

    const auto firstLineDark = [this] { return darkPixels(kBoxX + 4, kBoxY + 2, 150, 14); };
    // Nine forms make pages 0 to 8; the rich-text page appended after them is page 9, which is
    // last.
    const int last = static_cast<int>(std::size(forms));
    for (int i = 0; i < last; ++i) {
        const Form& form = forms[i];
        script.add(
            form.name,
            [=, this] {
                // Ready once the page index matches, the box's background is white near its
                // bottom, and the first line shows text for a drawn form or none for an empty one,
                // so the act sees the new text.
                return installer.currentPage == i && textBox() != nullptr &&
                       near(pixel(kBoxX + 200, kBoxY + kBoxH - 20), 255, 255, 255) &&
                       (form.drawn ? firstLineDark() > 40 : firstLineDark() == 0);
            },
            [=, this] {
                EXPECT_EQ(textBoxText(), form.shown) << form.name;
                if (!form.drawn) {
                    EXPECT_EQ(darkPixels(kBoxX + 4, kBoxY + 2, kBoxW - 30, 40), 0) << form.name;
                }
                if (std::string(form.name) == "CR LF line ends") {
                    EXPECT_GT(darkPixels(kBoxX + 4, kBoxY + 16, 100, 14), 20) << "second line";
                }
                if (std::string(form.name) == "tabs") {
                    int x4 = 0, x5 = 0, y = 0;
                    // In "Name\tValue" position 4 is the tab and 5 the V; more than 10 pixels
                    // between them shows the tab drawn as a gap.
                    textBox()->position_to_xy(4, &x4, &y);
                    textBox()->position_to_xy(5, &x5, &y);
                    EXPECT_GT(x5 - x4, 10) << "the tab is drawn as a gap";
                }
                if (std::string(form.name) == "long text") {
                    // The scroll bar's lower arrow, at the box's bottom-right corner.
                    click(kBoxX + kBoxW - 8, kBoxY + kBoxH - 8);
                } else {
                    click(kNextX, kButtonY);
                }
            });
    }
    script.add(
        "long text scrolled",
        [this] {
            int x = 0, y = 0;
            return textBox() != nullptr && textBox()->position_to_xy(0, &x, &y) == 0;
        },
        [&, this] {
            EXPECT_GT(firstLineDark(), 40) << "later clauses fill the box";
            click(kNextX, kButtonY);
        });
    script.add(
        "rich text", [=, this] { return installer.currentPage == last && firstLineDark() > 20; },
        [this] {
            EXPECT_EQ(textBoxText(), "Bold text\n");
            // The status text replaces the rich text in the same box: the tab stays, CR LF becomes
            // LF.
            gui.setStatusText("Copying\tcore.txt\r\ndone");
            EXPECT_EQ(textBoxText(), "Copying\tcore.txt\ndone");
            click(kNextX, kButtonY);
        });
    EXPECT_EQ(runWizard(), 0);
    EXPECT_TRUE(installer.finished);
}

TEST_F(WizardWindow, MessageBoxesOfTheInstallationHaveNoIcon) {
    installer.pages = {{{"Title", kElementText, 10, 10, 300, 20, "Welcome"}}};
    bool answered = false;
    script.add(
        "wizard", [] { return true; },
        [&] { answered = gui.messageBox("Disk @ full", UiHandler::kOk); });
    script.add(
        "box shown", [] { return shownDialog("Installation") != nullptr; },
        [] {
            EXPECT_FALSE(fl_message_icon()->visible());
            keyInto(shownDialog("Installation"), "Return");
        });
    script.add(
        "box gone", [] { return windowTitled("Installation") == nullptr; },
        [this] { platform.postQuit(0); });
    runWizard();
    EXPECT_TRUE(answered);
}

} // namespace
