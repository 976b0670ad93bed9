// Field controls against the in-memory windowing system.
#include "installer/frontends/FieldControls.h"

#include "FakeInstaller.h"
#include "FakeWizardPlatform.h"

#include <gtest/gtest.h>

using namespace wizardtest;

namespace {

struct Fields : ::testing::Test {
    FakeWizardPlatform platform;
    FakeInstaller installer;
    // Routes the platform's commands to one control, as the wizard does.
    struct Router : WizardEvents {
        std::vector<FieldControl*> controls;
        void onCommand(int id, int code, WidgetId widget) override {
            for (FieldControl* c : controls) {
                c->onCommand(static_cast<unsigned>(id), code, widget);
            }
        }
        void onClose() override {}
        void onResize(int, int) override {}
    } router;

    void SetUp() override { platform.events = &router; }
};

// The table pins the load rule: "0" and "07" leave the box clear, "1", "yes" and even an empty
// value check it, and a missing variable leaves it clear.
TEST_F(Fields, CheckBoxGeometryLoadAndStore) {
    struct Case {
        const char* value; // null: no such variable
        bool checked;
    };
    const Case cases[] = {{"0", false}, {"1", true},   {"yes", true},
                          {"", true},   {"07", false}, {nullptr, false}};
    for (const Case& c : cases) {
        // Clearing each round makes the null case truly lack ICONS and keeps one round's store
        // from feeding the next.
        installer.variables.clear();
        if (c.value != nullptr) {
            installer.variables["ICONS"] = c.value;
        }
        CheckBoxControl box("Make icons", "ICONS", &installer);
        int y = 100;
        // A check box takes one 24-pixel row, so y moves from 100 to 124, which is 16 for the box
        // and 8 more.
        EXPECT_EQ(box.create(platform, 2000, 0, y), 0);
        EXPECT_EQ(y, 124);
        EXPECT_EQ(platform.checked(box.checkBox()), c.checked) << (c.value ? c.value : "null");
        const WidgetSpec& spec = platform.at(box.checkBox()).spec;
        EXPECT_EQ(spec.kind, WidgetKind::CheckBox);
        EXPECT_EQ(spec.text, "Make icons");
        EXPECT_EQ(spec.controlId, 2000);
        EXPECT_TRUE(spec.groupStart);
        // With x at 0 the box starts at 10 and ends at 306; the directory test shows the same
        // right edge when x is 100.
        EXPECT_EQ((std::vector<int>{spec.x, spec.y, spec.w, spec.h}),
                  (std::vector<int>{10, 100, 296, 16}));
        // Store writes back a plain "1" or "0" whatever was read, so "yes" becomes "1" and "07"
        // becomes "0".
        EXPECT_EQ(box.store(), 0);
        EXPECT_EQ(installer.variables["ICONS"], c.checked ? "1" : "0");
    }
}

// A click on the box writes the variable at once, without a call to store.
TEST_F(Fields, CheckBoxClickStoresAtOnceOtherWidgetsDoNot) {
    installer.variables["ICONS"] = "0";
    CheckBoxControl box("Icons", "ICONS", &installer);
    router.controls = {&box};
    int y = 85;
    box.create(platform, 2000, 0, y);
    platform.click(box.checkBox());
    EXPECT_EQ(installer.variables["ICONS"], "1");
    // Neither command may store: code 1 is not a click, and 12345 is not the box's window even
    // though the id matches.
    router.onCommand(2000, 1, box.checkBox()); // not a click
    router.onCommand(2000, 0, 12345);          // another window with the same id
    // The check is cleared without a click, so a store caused by either command above would have
    // written "0".
    platform.at(box.checkBox()).checked = false;
    EXPECT_EQ(installer.variables["ICONS"], "1");
}

TEST_F(Fields, RadioButtonsFromContentWithIdsGeometryAndClickStore) {
    installer.variables["MODE"] = "1";
    RadioButtonsControl radio("Mode", "MODE", "Full;Compact;Custom", &installer);
    router.controls = {&radio};
    int y = 85;
    // The label takes the given id 2000 and the buttons take the next ids in order, 2001 to 2003.
    radio.create(platform, 2000, 0, y);
    ASSERT_EQ(radio.buttonCount(), 3);
    // y grows by 25 for the label, 24 for each button and 6 at the end, so 85 becomes 188.
    EXPECT_EQ(y, 85 + 25 + 3 * 24 + 6);
    const char* texts[] = {"Full", "Compact", "Custom"};
    for (int i = 0; i < 3; ++i) {
        const FakeWidget& b = platform.at(radio.button(i));
        EXPECT_EQ(b.spec.kind, WidgetKind::RadioButton);
        EXPECT_EQ(b.spec.text, texts[i]);
        EXPECT_EQ(b.spec.controlId, 2001 + i);
        EXPECT_EQ(b.spec.groupStart, i == 0);
        // Buttons are indented to x 30 and start at 110, which is 85 plus the label's 25, then
        // step by 24. At 276 wide they end at 306 like the label.
        EXPECT_EQ((std::vector<int>{b.spec.x, b.spec.y, b.spec.w, b.spec.h}),
                  (std::vector<int>{30, 110 + 24 * i, 276, 16}));
        // The stored value "1" checks the second item, because the value is the item's index.
        EXPECT_EQ(b.checked, i == 1);
    }
    const WidgetSpec& label = platform.at(radio.labelWidget()).spec;
    EXPECT_EQ(label.text, "Mode");
    EXPECT_EQ(label.controlId, 2000);
    platform.click(radio.button(2));
    EXPECT_EQ(installer.variables["MODE"], "2");
    // The id alone decides: any window with an item's id stores the value.
    installer.variables["MODE"] = "x";
    // 2003 is the third item's id, so the command stores "2" even though it comes from an
    // unrelated window, 999.
    router.onCommand(2003, 0, 999);
    EXPECT_EQ(installer.variables["MODE"], "2");
    installer.variables["MODE"] = "x";
    // 2004 is past the last item and 2000 is the label, so neither command stores and "x" stays.
    router.onCommand(2004, 0, 999);
    router.onCommand(2000, 0, 999);
    EXPECT_EQ(installer.variables["MODE"], "x");
}

// The trailing ';' makes a third item with empty text, so the values are checked against three
// items.
TEST_F(Fields, RadioContentEndingInSemicolonAndUnusableValues) {
    struct Case {
        const char* value;
        int checked; // -1: none
        const char* stored;
    };
    // "3" is past the last index, and "a", "" and "/" are not numbers. Each checks no item, and a
    // store with nothing checked writes "0", the same as a checked first item.
    const Case cases[] = {{"2", 2, "2"}, {"3", -1, "0"}, {"a", -1, "0"},
                          {"", -1, "0"}, {"/", -1, "0"}, {"0", 0, "0"}};
    for (const Case& c : cases) {
        installer.variables["MODE"] = c.value;
        RadioButtonsControl radio("Mode", "MODE", "One;Two;", &installer);
        int y = 0;
        radio.create(platform, 2000, 0, y);
        ASSERT_EQ(radio.buttonCount(), 3);
        EXPECT_EQ(platform.at(radio.button(2)).spec.text, "");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(platform.checked(radio.button(i)), i == c.checked) << c.value;
        }
        radio.store();
        EXPECT_EQ(installer.variables["MODE"], c.stored) << c.value;
    }
}

// Items past the tenth store and read back their decimal index: "10" is item 10, not item 1.
TEST_F(Fields, TwelveRadioItemsStoreAndLoadTheDecimalIndex) {
    // Twelve items, so the indexes 10 and 11 take two digits.
    const char* content = "i0;i1;i2;i3;i4;i5;i6;i7;i8;i9;i10;i11";
    router.controls.clear();
    // 1, 9, 10 and 11 lie on both sides of the change from one digit to two.
    for (int item : {1, 9, 10, 11}) {
        installer.variables["MODE"] = "0";
        RadioButtonsControl radio("Mode", "MODE", content, &installer);
        router.controls = {&radio};
        int y = 0;
        radio.create(platform, 2000, 0, y);
        ASSERT_EQ(radio.buttonCount(), 12);
        platform.click(radio.button(item));
        EXPECT_EQ(installer.variables["MODE"], std::to_string(item));
        // The router is emptied because radio dies at the end of the round, and the next control
        // is made with the same ids.
        radio.destroyWindow();
        router.controls.clear();

        // A new control on the same variable must load the decimal string and check only that
        // item.
        RadioButtonsControl again("Mode", "MODE", content, &installer);
        again.create(platform, 2000, 0, y);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(platform.checked(again.button(i)), i == item) << item << " item " << i;
        }
    }
    // These values are past the last index, too large for any integer, negative, or the characters
    // ':' and ';'. None of them may check any item.
    for (const char* unusable : {"12", "99999999999999999999", "-1", ":", ";"}) {
        installer.variables["MODE"] = unusable;
        RadioButtonsControl radio("Mode", "MODE", content, &installer);
        int y = 0;
        radio.create(platform, 2000, 0, y);
        for (int i = 0; i < 12; ++i) {
            EXPECT_FALSE(platform.checked(radio.button(i))) << unusable;
        }
    }
}

TEST_F(Fields, TwoRadioFieldsAreSeparateGroups) {
    installer.variables = {{"A", "0"}, {"B", "1"}};
    RadioButtonsControl first("A", "A", "a0;a1", &installer);
    RadioButtonsControl second("B", "B", "b0;b1", &installer);
    router.controls = {&first, &second};
    int y = 85;
    first.create(platform, 2000, 0, y);
    // Both fields use ids 2000 to 2002. The command for the click reaches both controls, so second
    // also stores index 1 into B, which it already held. Its checked button stays checked because
    // each field's first button starts its own group.
    second.create(platform, 2000, 0, y);
    platform.click(first.button(1));
    EXPECT_TRUE(platform.checked(second.button(1)));
    EXPECT_EQ(installer.variables["A"], "1");
    EXPECT_EQ(installer.variables["B"], "1");
}

TEST_F(Fields, DirectoryGeometryBrowseAndStore) {
    installer.variables["DIR"] = "C:\\Kit";
    DirectoryControl dir("Install to", "DIR", &installer);
    router.controls = {&dir};
    int y = 100;
    dir.create(platform, 2000, 100, y);
    // The directory field is 56 pixels tall, so y goes from 100 to 156.
    EXPECT_EQ(y, 156);
    auto box = [&](WidgetId id) {
        const WidgetSpec& s = platform.at(id).spec;
        return std::vector<int>{s.x, s.y, s.w, s.h, s.controlId};
    };
    // Everything is laid out from x 100 plus 10. The edit and the Browse button both end at 482.
    // The button sits 4 pixels above the label row, and the ids run 2000 to 2002.
    EXPECT_EQ(box(dir.labelWidget()), (std::vector<int>{110, 100, 196, 16, 2000}));
    EXPECT_EQ(box(dir.edit()), (std::vector<int>{110, 118, 372, 20, 2001}));
    EXPECT_EQ(box(dir.browseButton()), (std::vector<int>{382, 96, 100, 20, 2002}));
    EXPECT_EQ(platform.text(dir.browseButton()), "Browse...");
    EXPECT_EQ(platform.text(dir.edit()), "C:\\Kit");

    // The first browse answer cancels and the second picks a folder. The edit changes only on the
    // second.
    platform.browseAnswers = {std::nullopt, std::string("D:\\Other")};
    platform.click(dir.browseButton()); // cancelled
    EXPECT_EQ(platform.text(dir.edit()), "C:\\Kit");
    // Unlike the check box, the Browse button reacts to any notification code, here 5.
    router.onCommand(2002, 5, dir.browseButton()); // whatever the code
    EXPECT_EQ(platform.text(dir.edit()), "D:\\Other");
    // Each browse dialog is titled with the field's label.
    EXPECT_EQ(platform.browseTitles, (std::vector<std::string>{"Install to", "Install to"}));
    EXPECT_EQ(installer.variables["DIR"], "C:\\Kit") << "written only on store";
    dir.store();
    EXPECT_EQ(installer.variables["DIR"], "D:\\Other");
    // 1500 characters go in the edit, but store writes only the first 1023.
    platform.setText(dir.edit(), std::string(1500, 'd'));
    dir.store();
    EXPECT_EQ(installer.variables["DIR"], std::string(1023, 'd'));
}

TEST_F(Fields, WithoutInstallerLoadAndStoreAnswerMinusOne) {
    // With no installer, create still builds the widgets, but load and store answer -1.
    CheckBoxControl box("x", "X", nullptr);
    RadioButtonsControl radio("x", "X", "a", nullptr);
    DirectoryControl dir("x", "X", nullptr);
    int y = 0;
    box.create(platform, 2000, 0, y);
    radio.create(platform, 2000, 0, y);
    dir.create(platform, 2000, 0, y);
    for (FieldControl* c : std::vector<FieldControl*>{&box, &radio, &dir}) {
        EXPECT_EQ(c->load(), -1);
        EXPECT_EQ(c->store(), -1);
    }
}

TEST_F(Fields, DestroyWindowRemovesEveryWidget) {
    const int before = platform.liveCount();
    {
        RadioButtonsControl radio("x", "X", "a;b;c", &installer);
        DirectoryControl dir("x", "X", &installer);
        int y = 0;
        radio.create(platform, 2000, 0, y);
        dir.create(platform, 2000, 0, y);
        // Seven widgets: the radio field's label and three buttons, plus the directory's label,
        // edit and Browse button.
        EXPECT_EQ(platform.liveCount(), before + 7);
        // destroyWindow takes the radio's four widgets and resets its button count. The
        // directory's three remain.
        radio.destroyWindow();
        EXPECT_EQ(radio.buttonCount(), 0);
        EXPECT_EQ(platform.liveCount(), before + 3);
    } // the directory control's destructor removes the rest
    EXPECT_EQ(platform.liveCount(), before);
}

TEST(FieldControlFactory, KindsMakeTheirControls) {
    // The directory, check box and radio kinds each give their own class. The radio kind is given
    // the content "a".
    EXPECT_NE(dynamic_cast<DirectoryControl*>(
                  makeFieldControl(kFieldDirectory, "l", "v", "", nullptr).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CheckBoxControl*>(
                  makeFieldControl(kFieldCheckBox, "l", "v", "", nullptr).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<RadioButtonsControl*>(
                  makeFieldControl(kFieldRadioButtons, "l", "v", "a", nullptr).get()),
              nullptr);
    // kFieldOther and an unknown kind such as 33 give no control.
    EXPECT_EQ(makeFieldControl(kFieldOther, "l", "v", "", nullptr), nullptr);
    EXPECT_EQ(makeFieldControl(33, "l", "v", "", nullptr), nullptr);
}

} // namespace
