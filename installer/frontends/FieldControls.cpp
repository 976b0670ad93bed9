/*
 * Builds and drives the wizard's field widgets, each bound to one installer variable. create lays
 * out widgets through WizardPlatform with consecutive control ids from firstId, advances y by the
 * height used, and calls load to show the variable's current value. onCommand reacts to platform
 * notifications, and store writes the widget state back as the variable's text. destroyWindow,
 * also run by each destructor, destroys the widgets and zeroes their handles. makeFieldControl
 * picks the control class from the field kind.
 */
#include "installer/frontends/FieldControls.h"

#include "installer/engine/InstallerInterface.h"
#include "installer/engine/model/ModelRecords.h"

#include <algorithm>

namespace wizard {

namespace {

// Size of the buffer a variable is read into. DirectoryControl::store also cuts its text to
// kValueSize - 1 characters so it fits the same bound.
constexpr int kValueSize = 1024;

// The variable's value, or false when it cannot be read.
bool readVariable(InstallerInterface* installer, const std::string& name, std::string& value) {
    char buffer[kValueSize] = {};
    // A negative result means the variable could not be read, and the caller then leaves its
    // widget as it was.
    if (installer->getVariable(name.c_str(), buffer, sizeof buffer) < 0) {
        return false;
    }
    value = buffer;
    return true;
}

WidgetId make(WizardPlatform& platform, WidgetKind kind, int x, int y, int w, int h,
              const std::string& text, int id, bool groupStart) {
    WidgetSpec spec;
    spec.kind = kind;
    spec.x = x;
    spec.y = y;
    spec.w = w;
    spec.h = h;
    spec.text = text;
    spec.controlId = id;
    spec.groupStart = groupStart;
    return platform.createWidget(spec);
}

// Handle 0 marks no widget, so a second call, or a call before create, destroys nothing; the
// handle is zeroed either way.
void destroy(WizardPlatform* platform, WidgetId& widget) {
    if (platform != nullptr && widget != 0) {
        platform->destroyWidget(widget);
    }
    widget = 0;
}

} // namespace

FieldControl::FieldControl(const char* label, const char* variable)
    : variable_(variable != nullptr ? variable : ""), label_(label != nullptr ? label : "") {}

// Check box.

CheckBoxControl::CheckBoxControl(const char* label, const char* variable,
                                 InstallerInterface* installer)
    : GuiFieldControl(label, variable), installer_(installer) {}

CheckBoxControl::~CheckBoxControl() {
    destroyWindow();
}

int CheckBoxControl::create(WizardPlatform& platform, int firstId, int x, int& y) {
    platform_ = &platform;
    firstId_ = firstId;
    // Width 296 - x keeps the right edge at 306 whatever the indent, and the control takes 24
    // pixels of height.
    checkBox_ = make(platform, WidgetKind::CheckBox, x + 10, y, 296 - x, 16, label_, firstId, true);
    y += 24;
    load();
    return 0;
}

int CheckBoxControl::onCommand(unsigned, int code, WidgetId widget) {
    // Only notification code 0 from this control's own check box stores its state; a zero handle
    // never matches.
    if (widget != 0 && widget == checkBox_ && code == 0) {
        store();
    }
    return 0;
}

int CheckBoxControl::load() {
    if (installer_ == nullptr) {
        return -1;
    }
    std::string value;
    if (readVariable(installer_, variable_, value) && platform_ != nullptr) {
        // Anything but a leading '0' checks the box: "0" clears it, while "1", "yes" and an empty
        // value all check it.
        platform_->setChecked(checkBox_, value.empty() || value[0] != '0');
    }
    return 0;
}

int CheckBoxControl::store() {
    if (installer_ == nullptr) {
        return -1;
    }
    const bool on = platform_ != nullptr && platform_->checked(checkBox_);
    installer_->setVariable(variable_.c_str(), on ? "1" : "0");
    return 0;
}

int CheckBoxControl::destroyWindow() {
    destroy(platform_, checkBox_);
    return 0;
}

// Radio buttons.

RadioButtonsControl::RadioButtonsControl(const char* label, const char* variable,
                                         const char* content, InstallerInterface* installer)
    : GuiFieldControl(label, variable), installer_(installer),
      items_(std::string(content != nullptr ? content : "") + ";") {}

RadioButtonsControl::~RadioButtonsControl() {
    destroyWindow();
}

int RadioButtonsControl::create(WizardPlatform& platform, int firstId, int x, int& y) {
    platform_ = &platform;
    firstId_ = firstId;
    labelWidget_ =
        make(platform, WidgetKind::Label, x + 10, y, 296 - x, 16, label_, firstId, false);
    size_t start = 0;
    // items_ ends with ';', so every item, the last included, is terminated. Content "A;B" becomes
    // "A;B;" and gives buttons A (id firstId + 1) and B (id firstId + 2), with the first starting
    // the radio group.
    for (size_t end = items_.find(';'); end != std::string::npos;
         start = end + 1, end = items_.find(';', start)) {
        const int i = static_cast<int>(buttons_.size());
        buttons_.push_back(make(platform, WidgetKind::RadioButton, x + 30, y + 25 + 24 * i, 276 - x,
                                16, items_.substr(start, end - start), firstId + 1 + i, i == 0));
    }
    // 25 pixels for the label, 24 per button and 6 of spacing: two buttons advance y by 79.
    y += 25 + 24 * static_cast<int>(buttons_.size()) + 6;
    load();
    return 0;
}

int RadioButtonsControl::onCommand(unsigned controlId, int code, WidgetId) {
    const long long id = controlId;
    // Button ids run from firstId + 1 to firstId + buttonCount, and the label's id firstId is
    // excluded. The sums are done in long long.
    if (code == 0 && id >= firstId_ + 1LL &&
        id <= firstId_ + static_cast<long long>(buttons_.size())) {
        store();
    }
    return 0;
}

int RadioButtonsControl::load() {
    if (installer_ == nullptr) {
        return -1;
    }
    std::string value;
    if (readVariable(installer_, variable_, value) && platform_ != nullptr) {
        // The decimal index of the item; a value that does not start with a digit checks none.
        int index = -1;
        for (size_t i = 0; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
            // index starts at -1, so a value with no leading digit checks nothing. Accumulation
            // stops once it reaches the button count. With three buttons, "2x" checks the third,
            // while "12" stops at 12 and checks none.
            index = (index < 0 ? 0 : index) * 10 + (value[i] - '0');
            if (index >= buttonCount()) {
                break;
            }
        }
        if (index >= 0 && index < buttonCount()) {
            platform_->setChecked(buttons_[index], true);
        }
    }
    return 0;
}

int RadioButtonsControl::store() {
    if (installer_ == nullptr) {
        return -1;
    }
    int selected = 0;
    for (int i = 0; i < buttonCount(); ++i) {
        if (platform_ != nullptr && platform_->checked(buttons_[i])) {
            // The last checked button wins. With none checked the index stays 0, so the first item
            // is stored.
            selected = i;
        }
    }
    // The decimal index, so that items past the tenth read back as themselves.
    installer_->setVariable(variable_.c_str(), std::to_string(selected).c_str());
    return 0;
}

int RadioButtonsControl::destroyWindow() {
    destroy(platform_, labelWidget_);
    for (WidgetId& button : buttons_) {
        destroy(platform_, button);
    }
    buttons_.clear();
    return 0;
}

// Directory.

DirectoryControl::DirectoryControl(const char* label, const char* variable,
                                   InstallerInterface* installer)
    : GuiFieldControl(label, variable), installer_(installer) {}

DirectoryControl::~DirectoryControl() {
    destroyWindow();
}

int DirectoryControl::create(WizardPlatform& platform, int firstId, int x, int& y) {
    platform_ = &platform;
    firstId_ = firstId;
    labelWidget_ = make(platform, WidgetKind::Label, x + 10, y, 296 - x, 16, label_, firstId, true);
    edit_ = make(platform, WidgetKind::Edit, x + 10, y + 18, 472 - x, 20, "", firstId + 1, false);
    // The Browse button sits at a fixed x of 382, four pixels above the label row, whatever the
    // indent.
    browse_ =
        make(platform, WidgetKind::Button, 382, y - 4, 100, 20, "Browse...", firstId + 2, false);
    y += 56;
    load();
    return 0;
}

int DirectoryControl::onCommand(unsigned, int, WidgetId widget) {
    if (widget != 0 && widget == browse_ && platform_ != nullptr) {
        std::string path = platform_->text(edit_);
        // The edit's text is passed as the starting folder. A chosen folder only replaces the
        // edit's text; the variable changes when store runs.
        if (platform_->browseFolder(label_, path)) {
            platform_->setText(edit_, path);
        }
    }
    return 0;
}

int DirectoryControl::load() {
    if (installer_ == nullptr) {
        return -1;
    }
    std::string value;
    if (readVariable(installer_, variable_, value) && platform_ != nullptr) {
        platform_->setText(edit_, value);
    }
    return 0;
}

int DirectoryControl::store() {
    if (installer_ == nullptr) {
        return -1;
    }
    std::string text = platform_ != nullptr ? platform_->text(edit_) : std::string();
    if (text.size() > kValueSize - 1) {
        text.resize(kValueSize - 1);
    }
    installer_->setVariable(variable_.c_str(), text.c_str());
    return 0;
}

int DirectoryControl::destroyWindow() {
    destroy(platform_, labelWidget_);
    destroy(platform_, edit_);
    destroy(platform_, browse_);
    return 0;
}

std::unique_ptr<GuiFieldControl> makeFieldControl(int kind, const char* label, const char* variable,
                                                  const char* content,
                                                  InstallerInterface* installer) {
    switch (kind) {
    case kFieldDirectory:
        return std::make_unique<DirectoryControl>(label, variable, installer);
    case kFieldCheckBox:
        return std::make_unique<CheckBoxControl>(label, variable, installer);
    case kFieldRadioButtons:
        return std::make_unique<RadioButtonsControl>(label, variable, content, installer);
    default:
        // Any other field kind has no GUI control here.
        return nullptr;
    }
}

} // namespace wizard
