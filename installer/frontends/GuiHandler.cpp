/*
 * Drives the wizard window through the platform it was given. run() creates the main window with
 * its four buttons and separator, asks the installer to run the current page, lays the buttons out
 * and enters the message loop. The installer then calls back into showPage, which rebuilds the
 * page's display elements, and buildFieldControls, which replaces the field controls; commitFields
 * stores their variables. Each command goes first to the installer and then to the field controls,
 * and the loop is asked to quit once the installer reports itself cancelled or finished. Progress,
 * status and list updates find their element windows by name.
 */
#include "installer/frontends/GuiHandler.h"

#include "installer/engine/InstallerInterface.h"
#include "installer/engine/model/ModelRecords.h"
#include "installer/frontends/RtfText.h"
#include "installer/frontends/WizardPicture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace wizard;

namespace {

// Buffer size for texts read from the installer: a longer text is cut to 99 characters.
constexpr int kTextSize = 100;
// An element's control id is this plus its index on the page.
constexpr int kFirstElementId = 1000;
// Every field control is created with this same first id.
constexpr int kFirstFieldId = 2000;
// Where fields start when the first field of a page gives no y of its own.
constexpr int kFirstFieldY = 85;

// ASCII-only case folding over the whole of both names: "Overall" matches "overall", but "Over"
// does not match "Overall", because the loop stops with b[i] not yet at its NUL. b must not be
// null.
bool sameName(const std::string& a, const char* b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

// A getter that fails (negative result) gives an empty text; the last byte is forced to NUL in
// case the getter filled the buffer without one.
std::string readText(int (InstallerInterface::*get)(char*, int), InstallerInterface* installer) {
    char buffer[kTextSize] = {};
    if ((installer->*get)(buffer, sizeof buffer) < 0) {
        buffer[0] = '\0';
    }
    buffer[kTextSize - 1] = '\0';
    return buffer;
}

WidgetSpec widget(WidgetKind kind, const std::string& text, int id) {
    WidgetSpec spec;
    spec.kind = kind;
    spec.text = text;
    spec.controlId = id;
    return spec;
}

} // namespace

GuiHandler::GuiHandler(WizardPlatform& platform) : platform_(platform) {}

GuiHandler::~GuiHandler() {
    // The windows end with the program; the windowing system may already be gone here.
    for (auto& control : fields_) {
        control->abandonWidgets();
    }
}

int GuiHandler::run() {
    if (installer_ == nullptr) {
        return -1;
    }
    const std::unique_ptr<unsigned char[]> icon = installer_->getAppIcon();
    // Room for two texts of up to 99 characters plus " - ver. "; snprintf cuts anything longer.
    char title[2 * kTextSize + 16];
    std::snprintf(title, sizeof title, "%s - ver. %s",
                  readText(&InstallerInterface::getFullName, installer_).c_str(),
                  readText(&InstallerInterface::getVersionString, installer_).c_str());
    if (!platform_.createMainWindow(title, kWindowWidth, kWindowHeight, icon.get(), this)) {
        return -1;
    }
    help_ = platform_.createWidget(widget(WidgetKind::Button, "&Help", kHelpId));
    back_ = platform_.createWidget(widget(WidgetKind::Button, "< &Back", kBackId));
    WidgetSpec next = widget(WidgetKind::Button, "&Next >", kNextId);
    next.defaultButton = true;
    next_ = platform_.createWidget(next);
    cancel_ = platform_.createWidget(widget(WidgetKind::Button, "&Cancel", kCancelId));
    // The separator has no command id.
    separator_ = platform_.createWidget(widget(WidgetKind::Frame, "", -1));

    // Running the page first lets showPage create the page's elements and fields; the buttons are
    // then placed from the real client size.
    installer_->runPage(installer_->getCurrentPageIndex(), this);
    int width = 0, height = 0;
    platform_.clientSize(width, height);
    layout(width, height);
    platform_.runLoop();
    return 0;
}

void GuiHandler::layout(int w, int h) {
    platform_.moveWidget(help_, 10, h - 35, 75, 25);
    platform_.moveWidget(back_, w - 260, h - 35, 75, 25);
    platform_.moveWidget(next_, w - 185, h - 35, 75, 25);
    platform_.moveWidget(cancel_, w - 85, h - 35, 75, 25);
    platform_.moveWidget(separator_, 0, h - 50, w, 1);
}

void GuiHandler::onResize(int width, int height) {
    layout(width, height);
}

// Every command, the button ones included, is passed on to the field controls after the installer
// has handled it.
void GuiHandler::onCommand(int controlId, int code, WidgetId widget) {
    if (installer_ == nullptr) {
        return;
    }
    switch (controlId) {
    case kHelpId:
        installer_->help(this);
        break;
    case kBackId:
        installer_->back(this);
        break;
    case kNextId:
        installer_->next(this);
        break;
    case kCancelId:
        installer_->cancel(this);
        break;
    default:
        break;
    }
    // The size is read again each round: the installer call above may have rebuilt fields_ for a
    // new page, whose controls then get the same command.
    for (size_t i = 0; i < fields_.size(); ++i) {
        fields_[i]->onCommand(static_cast<unsigned>(controlId), code, widget);
    }
    // Cancelled is tested first; if both hold, two quit requests are posted, -1 before 0.
    if (installer_->isCancelled()) {
        platform_.postQuit(-1);
    }
    if (installer_->isFinished()) {
        platform_.postQuit(0);
    }
}

void GuiHandler::onClose() {
    // The close box and Escape are the Cancel button's: they ask first and end the run only as
    // a cancelled one. While Cancel is disabled (during the copy) they are refused, so the copy
    // is never cut short and no quit request is lost.
    if (installer_ == nullptr) {
        // Without an installer there is nothing to ask, so the window just closes.
        platform_.postQuit(0);
        return;
    }
    // Both the enabled and the shown state must hold, as tracked by enableButton and showButton.
    if (!cancelEnabled_ || !cancelShown_) {
        return;
    }
    installer_->cancel(this);
    if (installer_->isCancelled()) {
        platform_.postQuit(-1);
    }
    // After the copy page, leaving ends the run as it stands.
    if (installer_->isFinished()) {
        platform_.postQuit(0);
    }
}

int GuiHandler::setButtonText(WidgetId button, const char* text) {
    // A button id of 0 means run() has not made the buttons yet; the text is dropped and 0 still
    // returned.
    if (button != 0) {
        platform_.setText(button, text != nullptr ? text : "");
    }
    return 0;
}

int GuiHandler::enableButton(WidgetId button, bool enabled) {
    // The Cancel state is recorded so that onClose can refuse while Cancel is disabled.
    if (button != 0 && button == cancel_) {
        cancelEnabled_ = enabled;
    }
    if (button != 0) {
        platform_.setEnabled(button, enabled);
    }
    return 0;
}

int GuiHandler::showButton(WidgetId button, bool shown) {
    // Unlike the text and enable setters, this reports a button not made yet as -1.
    if (button == 0) {
        return -1;
    }
    if (button == cancel_) {
        cancelShown_ = shown;
    }
    platform_.setVisible(button, shown);
    return 0;
}

int GuiHandler::showPage(int page) {
    if (installer_ == nullptr) {
        return -1;
    }
    // Elements that made no window (widget 0) have nothing to destroy.
    for (const ElementWindow& record : elements_) {
        if (record.widget != 0) {
            platform_.destroyWidget(record.widget);
        }
    }
    elements_.clear();
    const int count = installer_->getPageElementCount();
    for (int i = 0; i < count; ++i) {
        const PageElementRecord element = installer_->getPageElement(i);
        ElementWindow record{page, 0,
                             std::string(element.name, strnlen(element.name, sizeof element.name))};
        // Only rich text, progress and list widgets use this id.
        createElement(element, kFirstElementId + i, record);
        elements_.push_back(std::move(record));
    }
    buildFieldControls(page);
    return 0;
}

void GuiHandler::createElement(const PageElementRecord& element, int controlId,
                               ElementWindow& record) {
    const char* text = element.text != nullptr ? element.text : "";
    WidgetSpec spec;
    spec.x = element.x;
    spec.y = element.y;
    spec.w = element.w;
    spec.h = element.h;
    switch (element.kind) {
    case kElementText:
        spec.kind = WidgetKind::Label;
        spec.text = text;
        // Any alignment other than right or center is shown as left.
        spec.align = element.hAlign == kAlignRight    ? TextAlign::Right
                     : element.hAlign == kAlignCenter ? TextAlign::Center
                                                      : TextAlign::Left;
        break;
    case kElementImage: {
        uint32_t length = 0;
        std::unique_ptr<unsigned char[]> picture = installer_->extractEntry(text, &length);
        // A missing entry (null) is left out silently; only data that is present but not a whole
        // picture is reported.
        if (wholePicture(picture.get(), length)) {
            record.widget = platform_.createImage(element.x, element.y, std::move(picture));
        } else if (picture != nullptr) {
            std::fprintf(stderr, "The picture \"%s\" is damaged and is left out.\n", text);
        }
        return;
    }
    case kElementHLine:
        spec.kind = WidgetKind::Frame;
        spec.text = text;
        break;
    case kElementRichEditText: {
        spec.kind = WidgetKind::RichText;
        spec.controlId = controlId;
        uint32_t length = 0;
        const std::unique_ptr<unsigned char[]> entry = installer_->extractEntry(text, &length);
        // The whole entry: a text saved as UTF-16 holds NUL bytes.
        if (entry != nullptr) {
            // With no entry the text stays empty and richTextContent gets an empty string.
            spec.text.assign(reinterpret_cast<const char*>(entry.get()), length);
        }
        spec.rich = richTextContent(spec.text);
        break;
    }
    case kElementProgress:
        spec.kind = WidgetKind::Progress;
        spec.controlId = controlId;
        break;
    case kElementList:
        spec.kind = WidgetKind::List;
        spec.controlId = controlId;
        break;
    // An unknown kind makes no window; its record keeps widget 0.
    default:
        return;
    }
    record.widget = platform_.createWidget(spec);
}

void GuiHandler::clearFieldControls() {
    for (auto& control : fields_) {
        control->destroyWindow();
    }
    fields_.clear();
}

int GuiHandler::buildFieldControls(int page) {
    if (installer_ == nullptr) {
        return -1;
    }
    clearFieldControls();
    int y = kFirstFieldY;
    const int count = installer_->getFieldCount();
    for (int i = 0; i < count; ++i) {
        const FieldRecord field = installer_->getField(i);
        if (field.page != page) {
            continue;
        }
        // A y of -1 continues below the previous field, since create moved y past it; for a page's
        // first field that is 85. An x of -1 is 0.
        if (field.y != -1) {
            y = field.y;
        }
        const int x = field.x == -1 ? 0 : field.x;
        std::unique_ptr<GuiFieldControl> control =
            makeFieldControl(field.kind, field.label, field.variable, field.content, installer_);
        // Field kinds without a control are skipped.
        if (control == nullptr) {
            continue;
        }
        control->create(platform_, kFirstFieldId, x, y);
        fields_.push_back(std::move(control));
    }
    return 0;
}

// Stores every current control, whatever page number is passed; their return values are not
// checked.
int GuiHandler::commitFields(int) {
    if (installer_ == nullptr) {
        return -1;
    }
    for (auto& control : fields_) {
        control->store();
    }
    return 0;
}

bool GuiHandler::confirmCancel() {
    // Without an installer, cancelling is allowed without asking.
    if (installer_ == nullptr) {
        return true;
    }
    char text[kTextSize + 64];
    // The \r characters break the question into lines; the name is at most 99 characters, which
    // fits the buffer.
    std::snprintf(text, sizeof text, "This will cancel the installation of\r%s\rAre you sure?",
                  readText(&InstallerInterface::getFullName, installer_).c_str());
    MessageRequest request;
    request.text = text;
    request.caption = "Cancel confirmation";
    request.buttons = MessageButtons::YesNo;
    request.questionIcon = true;
    request.defaultNo = true;
    // A box asked for before the main window exists has no owner.
    request.hasOwner = platform_.hasMainWindow();
    return platform_.messageBox(request) == MessageAnswer::Yes;
}

const GuiHandler::ElementWindow* GuiHandler::findElement(const char* name) const {
    // Searched from the end, so of two elements with one name the later one wins.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        if (sameName(it->name, name)) {
            return &*it;
        }
    }
    return nullptr;
}

int GuiHandler::setOverallProgress(int percent) {
    const ElementWindow* found = findElement("Overall");
    if (found == nullptr) {
        return -1;
    }
    // An element found by name may have made no window, in which case widget 0 is passed on.
    platform_.setProgress(found->widget, percent);
    return 0;
}

int GuiHandler::setCurrentProgress(int percent) {
    const ElementWindow* found = findElement("Current");
    if (found == nullptr) {
        return -1;
    }
    platform_.setProgress(found->widget, percent);
    return 0;
}

int GuiHandler::setStatusText(const char* text) {
    // A page without this element is not an error here, unlike the progress setters.
    if (const ElementWindow* found = findElement("Destination")) {
        platform_.setText(found->widget, text != nullptr ? text : "");
    }
    return 0;
}

int GuiHandler::fileProgress(const char*, const char*, int, int) {
    // The arguments are unused; only pending events are handled.
    platform_.processPending();
    return 0;
}

int GuiHandler::addListLine(const char*, const char*, const char* text, int, int) {
    // A case-sensitive prefix test; the line is kept before the list is looked for, so it is kept
    // even on a page without the list.
    if (text != nullptr && std::strncmp(text, "FAILED", 6) == 0) {
        failed_.emplace_back(text);
    }
    const ElementWindow* found = findElement("Destfilelist");
    if (found == nullptr || found->widget == 0) {
        return 0;
    }
    const std::string line = text != nullptr ? text : "";
    const int index = platform_.addListLine(found->widget, line);
    // Selecting the new line scrolls the list to it.
    platform_.selectListLine(found->widget, index);
    const int width = platform_.textWidth(found->widget, line);
    // The horizontal extent only grows, so it fits the widest line added so far.
    if (width > platform_.horizontalExtent(found->widget)) {
        platform_.setHorizontalExtent(found->widget, width);
    }
    return 0;
}

bool GuiHandler::messageBox(const char* text, int kind) {
    MessageRequest request;
    request.text = text != nullptr ? text : "";
    request.caption = "Installation";
    // Any kind other than kOkCancel and kYesNo shows a single OK button.
    request.buttons = kind == kOkCancel ? MessageButtons::OkCancel
                      : kind == kYesNo  ? MessageButtons::YesNo
                                        : MessageButtons::Ok;
    request.hasOwner = platform_.hasMainWindow();
    const MessageAnswer answer = platform_.messageBox(request);
    switch (kind) {
    case kOkCancel:
        return answer == MessageAnswer::Ok;
    case kOk:
        // With only OK there is no choice, so the answer is always true.
        return true;
    case kYesNo:
        return answer == MessageAnswer::Yes;
    default:
        // An unknown kind is still shown, but always answers false.
        return false;
    }
}
