#pragma once
// The field controls of the wizard: a small group of child windows bound to one installer
// variable. A control is constructed, created once on the page, sees every command of the
// wizard window, loads its variable when created and stores it on clicks and when the wizard
// commits the page's fields, and is destroyed when the next page is shown.
//
// Values: a check box writes "1" or "0"; radio buttons write one character, '0' plus the index
// of the selected item; a directory field writes the edit box's text.
#include "installer/frontends/WizardPlatform.h"

#include <memory>
#include <string>
#include <vector>

class InstallerInterface;

namespace wizard {

class FieldControl {
public:
    FieldControl(const char* label, const char* variable);
    virtual ~FieldControl() = default;
    FieldControl(const FieldControl&) = delete;
    FieldControl& operator=(const FieldControl&) = delete;

    // Places the control's widgets at x and the vertical position y, moves y below the
    // control, then loads the variable. 0.
    virtual int create(WizardPlatform& platform, int firstId, int x, int& y) = 0;
    // A command of the wizard window. 0.
    virtual int onCommand(unsigned controlId, int code, WidgetId widget) = 0;
    // Shows the variable's value: 0, -1 without an installer. A variable that cannot be read
    // leaves the widgets as they are.
    virtual int load() = 0;
    // Writes the variable: 0, -1 without an installer.
    virtual int store() = 0;

    // Forgets the widgets without destroying them (they go with the main window); for owners
    // that end after the windowing system.
    void abandonWidgets() { platform_ = nullptr; }

    const std::string& variable() const { return variable_; }
    const std::string& label() const { return label_; }
    int firstId() const { return firstId_; }

protected:
    std::string variable_;
    std::string label_;
    int firstId_ = 0;
    WizardPlatform* platform_ = nullptr;
};

class GuiFieldControl : public FieldControl {
public:
    using FieldControl::FieldControl;
    // Destroys every widget of the control that exists. 0.
    virtual int destroyWindow() = 0;
};

class CheckBoxControl : public GuiFieldControl {
public:
    CheckBoxControl(const char* label, const char* variable, InstallerInterface* installer);
    ~CheckBoxControl() override;

    int create(WizardPlatform& platform, int firstId, int x, int& y) override;
    int onCommand(unsigned controlId, int code, WidgetId widget) override;
    int load() override;
    int store() override;
    int destroyWindow() override;

    WidgetId checkBox() const { return checkBox_; }

private:
    InstallerInterface* installer_;
    WidgetId checkBox_ = 0;
};

class RadioButtonsControl : public GuiFieldControl {
public:
    // content: the item texts separated by ';'.
    RadioButtonsControl(const char* label, const char* variable, const char* content,
                        InstallerInterface* installer);
    ~RadioButtonsControl() override;

    int create(WizardPlatform& platform, int firstId, int x, int& y) override;
    int onCommand(unsigned controlId, int code, WidgetId widget) override;
    int load() override;
    int store() override;
    int destroyWindow() override;

    WidgetId labelWidget() const { return labelWidget_; }
    int buttonCount() const { return static_cast<int>(buttons_.size()); }
    WidgetId button(int index) const { return buttons_[index]; }

private:
    InstallerInterface* installer_;
    std::string items_; // the content followed by one ';'
    WidgetId labelWidget_ = 0;
    std::vector<WidgetId> buttons_;
};

class DirectoryControl : public GuiFieldControl {
public:
    DirectoryControl(const char* label, const char* variable, InstallerInterface* installer);
    ~DirectoryControl() override;

    int create(WizardPlatform& platform, int firstId, int x, int& y) override;
    int onCommand(unsigned controlId, int code, WidgetId widget) override;
    int load() override;
    int store() override;
    int destroyWindow() override;

    WidgetId labelWidget() const { return labelWidget_; }
    WidgetId edit() const { return edit_; }
    WidgetId browseButton() const { return browse_; }

private:
    WidgetId labelWidget_ = 0;
    WidgetId edit_ = 0;
    WidgetId browse_ = 0;
    InstallerInterface* installer_;
};

// The control for a field kind (kFieldDirectory, kFieldCheckBox, kFieldRadioButtons); null
// for any other kind.
std::unique_ptr<GuiFieldControl> makeFieldControl(int kind, const char* label, const char* variable,
                                                  const char* content,
                                                  InstallerInterface* installer);

} // namespace wizard
