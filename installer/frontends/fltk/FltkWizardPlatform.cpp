#include "installer/frontends/fltk/FltkWizardPlatform.h"
#include "installer/frontends/WizardPicture.h"
#include "platform/display/FileChooserTyping.h"
#include "platform/display/ToolkitDisplay.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Image.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wizard {

namespace {

// Fixed frame of the window on each side.
constexpr int kFrame = 3;

// The X class of the wizard window.
constexpr const char* kWindowClass = "DS::INSTALLER";

// Line breaks of the system's texts ("\r" or "\r\n") as the toolkit's.
std::string withNewlines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

// A text as the toolkit's labels show it exactly: its line breaks as the toolkit's, and '@'
// doubled, since a single one starts one of the toolkit's symbols.
std::string exactLabel(const std::string& text) {
    std::string out;
    for (char c : withNewlines(text)) {
        out += c;
        if (c == '@') {
            out += '@';
        }
    }
    return out;
}

// The read-only text box. It owns its buffers and lets them go only after the display has
// detached from them: the base holding them is destroyed after the display (which removes its
// callback from the buffer in its own destructor), also when the toolkit deletes the widget
// later than the page that made it.
struct TextBuffers {
    Fl_Text_Buffer text;
    Fl_Text_Buffer styles;
};

class OwnedTextDisplay : private TextBuffers, public Fl_Text_Display {
public:
    OwnedTextDisplay(int x, int y, int w, int h) : Fl_Text_Display(x, y, w, h) { buffer(&text); }
    ~OwnedTextDisplay() override { buffer(nullptr); }

    // The style buffer stays attached for the box's whole life and a plain text is one run of
    // the plain style: the toolkit uses the style buffer it is given without a check, so it
    // cannot be given none.
    void showContent(const RichTextContent& content) {
        // Style letters: A plain, B bold, C italic, D bold italic.
        static const Fl_Text_Display::Style_Table_Entry kStyles[] = {
            {FL_BLACK, FL_HELVETICA, 12, 0},
            {FL_BLACK, FL_HELVETICA_BOLD, 12, 0},
            {FL_BLACK, FL_HELVETICA_ITALIC, 12, 0},
            {FL_BLACK, FL_HELVETICA_BOLD_ITALIC, 12, 0},
        };
        // One letter a byte, whatever the content brings.
        std::string letters = content.styles.substr(0, content.text.size());
        letters.resize(content.text.size(), 'A');
        for (char& letter : letters) {
            if (letter < 'A' || letter > 'D') {
                letter = 'A';
            }
        }
        if (!styled_) {
            highlight_data(&styles, kStyles, 4, 'A', nullptr, nullptr);
            styled_ = true;
        }
        styles.text(letters.c_str());
        text.text(content.text.c_str());
    }
    std::string all() const {
        char* copy = const_cast<Fl_Text_Buffer&>(text).text();
        std::string out = copy != nullptr ? copy : "";
        free(copy);
        return out;
    }

private:
    bool styled_ = false;
};

// One maker a widget kind: the toolkit's widget where the page puts it, in the wizard's style.
Fl_Widget* makeButton(const WidgetSpec& spec) {
    Fl_Widget* w = spec.defaultButton ? new Fl_Return_Button(spec.x, spec.y, spec.w, spec.h)
                                      : new Fl_Button(spec.x, spec.y, spec.w, spec.h);
    w->labelsize(12);
    return w;
}

Fl_Widget* makeCheckBox(const WidgetSpec& spec) {
    Fl_Widget* w = new Fl_Check_Button(spec.x, spec.y, spec.w, spec.h);
    w->labelsize(12);
    return w;
}

Fl_Widget* makeRadioButton(const WidgetSpec& spec) {
    // Grouping is ours (by creation order), not the toolkit's parent-based one.
    Fl_Widget* w = new Fl_Round_Button(spec.x, spec.y, spec.w, spec.h);
    w->type(FL_TOGGLE_BUTTON);
    w->labelsize(12);
    return w;
}

Fl_Widget* makeLabel(const WidgetSpec& spec) {
    Fl_Widget* w = new Fl_Box(spec.x, spec.y, spec.w, spec.h);
    const Fl_Align side = spec.align == TextAlign::Right    ? FL_ALIGN_RIGHT
                          : spec.align == TextAlign::Center ? FL_ALIGN_CENTER
                                                            : FL_ALIGN_LEFT;
    w->align(side | FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP);
    w->labelsize(12);
    return w;
}

Fl_Widget* makeFrame(const WidgetSpec& spec) {
    Fl_Widget* w = new Fl_Box(spec.x, spec.y, spec.w, spec.h);
    w->box(FL_BORDER_FRAME);
    w->color(FL_DARK3);
    w->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    w->labelsize(12);
    return w;
}

Fl_Widget* makeRichText(const WidgetSpec& spec) {
    auto* display = new OwnedTextDisplay(spec.x, spec.y, spec.w, spec.h);
    display->textsize(12);
    display->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
    return display;
}

Fl_Widget* makeProgress(const WidgetSpec& spec) {
    auto* bar = new Fl_Progress(spec.x, spec.y, spec.w, spec.h);
    bar->minimum(0);
    bar->maximum(100);
    bar->value(0);
    bar->selection_color(FL_DARK_BLUE);
    return bar;
}

Fl_Widget* makeList(const WidgetSpec& spec) {
    auto* list = new Fl_Hold_Browser(spec.x, spec.y, spec.w, spec.h);
    list->textsize(12);
    list->has_scrollbar(Fl_Browser_::BOTH);
    return list;
}

Fl_Widget* makeEdit(const WidgetSpec& spec) {
    auto* input = new Fl_Input(spec.x, spec.y, spec.w, spec.h);
    input->textsize(12);
    return input;
}

Fl_Widget* makeWidget(const WidgetSpec& spec) {
    switch (spec.kind) {
    case WidgetKind::Button:
        return makeButton(spec);
    case WidgetKind::CheckBox:
        return makeCheckBox(spec);
    case WidgetKind::RadioButton:
        return makeRadioButton(spec);
    case WidgetKind::Label:
        return makeLabel(spec);
    case WidgetKind::Frame:
        return makeFrame(spec);
    case WidgetKind::RichText:
        return makeRichText(spec);
    case WidgetKind::Progress:
        return makeProgress(spec);
    case WidgetKind::List:
        return makeList(spec);
    case WidgetKind::Edit:
        return makeEdit(spec);
    }
    return nullptr;
}

// The widget's text as its kind shows it: the rich text box's content, the edit's value, or else
// the widget's label.
void showText(Fl_Widget* w, const WidgetSpec& spec) {
    switch (spec.kind) {
    case WidgetKind::RichText:
        static_cast<OwnedTextDisplay*>(w)->showContent(
            spec.rich ? *spec.rich : RichTextContent{withNewlines(spec.text), {}});
        break;
    case WidgetKind::Edit:
        static_cast<Fl_Input*>(w)->value(spec.text.c_str());
        break;
    default:
        w->copy_label(exactLabel(spec.text).c_str());
        break;
    }
}

// The toolkit ends the process when it cannot reach a display; ask first.
bool displayAvailable() {
    return qkdisplay::openToolkitDisplay();
}

} // namespace

struct FltkWizardPlatform::Entry {
    FltkWizardPlatform* owner = nullptr;
    WidgetId id = 0;
    WidgetKind kind = WidgetKind::Label;
    int controlId = -1;
    int group = 0;
    Fl_Widget* widget = nullptr;
    std::vector<unsigned char> pixels;
    std::unique_ptr<Fl_RGB_Image> image;
    int extent = 0;
};

FltkWizardPlatform::FltkWizardPlatform() = default;

FltkWizardPlatform::~FltkWizardPlatform() {
    widgets_.clear();
    delete window_; // deletes the widgets too
}

bool FltkWizardPlatform::createMainWindow(const std::string& title, int width, int height,
                                          const unsigned char* icon, WizardEvents* events) {
    if (window_ != nullptr || !displayAvailable()) {
        return false;
    }
    const int w = width - 2 * kFrame;
    const int h = height - 2 * kFrame;
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_xywh(sx, sy, sw, sh);
    window_ = new Fl_Window(sx + (sw - width) / 2, sy + (sh - height) / 2, w, h);
    window_->copy_label(title.c_str());
    window_->xclass(kWindowClass);
    // The close box and Escape both come here.
    window_->callback(closeCallback, this);
    window_->end();
    if (icon != nullptr) {
        int iw = 0, ih = 0;
        std::vector<unsigned char> pixels = pictureRgb(icon, iw, ih, 4);
        if (iw > 0 && ih > 0) {
            Fl_RGB_Image picture(pixels.data(), iw, ih, 4);
            window_->icon(&picture); // the window keeps its own copy
        }
    }
    events_ = events;
    window_->show();
    return true;
}

void FltkWizardPlatform::clientSize(int& width, int& height) const {
    width = window_ != nullptr ? window_->w() : 0;
    height = window_ != nullptr ? window_->h() : 0;
}

FltkWizardPlatform::Entry* FltkWizardPlatform::find(WidgetId widget) const {
    auto it = widgets_.find(widget);
    return it != widgets_.end() ? it->second.get() : nullptr;
}

WidgetId FltkWizardPlatform::createWidget(const WidgetSpec& spec) {
    if (window_ == nullptr) {
        return 0;
    }
    auto entry = std::make_unique<Entry>();
    entry->owner = this;
    entry->id = ++last_;
    entry->kind = spec.kind;
    entry->controlId = spec.controlId;
    if (spec.groupStart) {
        ++group_;
    }
    entry->group = group_;
    Fl_Widget* w = makeWidget(spec);
    window_->add(w);
    entry->widget = w;
    showText(w, spec);
    w->callback(widgetCallback, entry.get());
    w->redraw();
    const WidgetId id = entry->id;
    widgets_[id] = std::move(entry);
    return id;
}

WidgetId FltkWizardPlatform::createImage(int x, int y, std::unique_ptr<unsigned char[]> picture) {
    if (window_ == nullptr || picture == nullptr) {
        return 0;
    }
    auto entry = std::make_unique<Entry>();
    entry->owner = this;
    entry->id = ++last_;
    int w = 0, h = 0;
    entry->pixels = pictureRgb(picture.get(), w, h, 3);
    if (w <= 0 || h <= 0) {
        return 0;
    }
    entry->image = std::make_unique<Fl_RGB_Image>(entry->pixels.data(), w, h, 3);
    auto* box = new Fl_Box(x, y, w, h);
    box->box(FL_NO_BOX);
    box->image(entry->image.get());
    window_->add(box);
    box->redraw();
    entry->widget = box;
    const WidgetId id = entry->id;
    widgets_[id] = std::move(entry);
    return id;
}

void FltkWizardPlatform::destroyWidget(WidgetId widget) {
    auto it = widgets_.find(widget);
    if (it == widgets_.end()) {
        return;
    }
    Fl_Widget* w = it->second->widget;
    window_->remove(w);
    window_->redraw();
    Fl::delete_widget(w);
    widgets_.erase(it);
}

void FltkWizardPlatform::moveWidget(WidgetId widget, int x, int y, int w, int h) {
    if (Entry* e = find(widget)) {
        e->widget->resize(x, y, w, h);
        window_->redraw();
    }
}

void FltkWizardPlatform::setText(WidgetId widget, const std::string& text) {
    Entry* e = find(widget);
    if (e == nullptr) {
        return;
    }
    if (e->kind == WidgetKind::Edit) {
        static_cast<Fl_Input*>(e->widget)->value(text.c_str());
    } else if (e->kind == WidgetKind::RichText) {
        static_cast<OwnedTextDisplay*>(e->widget)->showContent({withNewlines(text), {}});
    } else {
        e->widget->copy_label(exactLabel(text).c_str());
        window_->redraw();
    }
}

std::string FltkWizardPlatform::text(WidgetId widget) const {
    Entry* e = find(widget);
    if (e == nullptr) {
        return {};
    }
    if (e->kind == WidgetKind::Edit) {
        return static_cast<Fl_Input*>(e->widget)->value();
    }
    if (e->kind == WidgetKind::RichText) {
        return static_cast<OwnedTextDisplay*>(e->widget)->all();
    }
    return e->widget->label() != nullptr ? e->widget->label() : "";
}

void FltkWizardPlatform::setEnabled(WidgetId widget, bool enabled) {
    if (Entry* e = find(widget)) {
        enabled ? e->widget->activate() : e->widget->deactivate();
    }
}

void FltkWizardPlatform::setVisible(WidgetId widget, bool visible) {
    if (Entry* e = find(widget)) {
        visible ? e->widget->show() : e->widget->hide();
        window_->redraw();
    }
}

void FltkWizardPlatform::setChecked(WidgetId widget, bool on) {
    Entry* e = find(widget);
    if (e == nullptr || (e->kind != WidgetKind::CheckBox && e->kind != WidgetKind::RadioButton)) {
        return;
    }
    static_cast<Fl_Button*>(e->widget)->value(on ? 1 : 0);
}

bool FltkWizardPlatform::checked(WidgetId widget) const {
    Entry* e = find(widget);
    if (e == nullptr || (e->kind != WidgetKind::CheckBox && e->kind != WidgetKind::RadioButton)) {
        return false;
    }
    return static_cast<Fl_Button*>(e->widget)->value() != 0;
}

void FltkWizardPlatform::setProgress(WidgetId widget, int percent) {
    Entry* e = find(widget);
    if (e != nullptr && e->kind == WidgetKind::Progress) {
        static_cast<Fl_Progress*>(e->widget)->value(
            static_cast<float>(std::clamp(percent, 0, 100)));
    }
}

int FltkWizardPlatform::addListLine(WidgetId list, const std::string& line) {
    Entry* e = find(list);
    if (e == nullptr || e->kind != WidgetKind::List) {
        return -1;
    }
    auto* browser = static_cast<Fl_Hold_Browser*>(e->widget);
    // '@' starts a format code in the toolkit's lists; the text is shown as it is.
    browser->format_char(0);
    browser->add(line.c_str());
    return browser->size() - 1;
}

void FltkWizardPlatform::selectListLine(WidgetId list, int index) {
    Entry* e = find(list);
    if (e != nullptr && e->kind == WidgetKind::List && index >= 0) {
        auto* browser = static_cast<Fl_Hold_Browser*>(e->widget);
        browser->select(index + 1);
        browser->bottomline(index + 1);
    }
}

int FltkWizardPlatform::textWidth(WidgetId widget, const std::string& text) const {
    Entry* e = find(widget);
    if (e == nullptr) {
        return 0;
    }
    int size = 12;
    if (e->kind == WidgetKind::List) {
        size = static_cast<Fl_Hold_Browser*>(e->widget)->textsize();
    }
    fl_font(FL_HELVETICA, size);
    return static_cast<int>(fl_width(text.c_str()) + 0.5);
}

int FltkWizardPlatform::horizontalExtent(WidgetId list) const {
    Entry* e = find(list);
    return e != nullptr ? e->extent : 0;
}

void FltkWizardPlatform::setHorizontalExtent(WidgetId list, int width) {
    // The toolkit's list sizes its horizontal scroll range from its lines by itself.
    if (Entry* e = find(list)) {
        e->extent = width;
    }
}

MessageAnswer FltkWizardPlatform::messageBox(const MessageRequest& request) {
    fl_message_title(request.caption.c_str());
    // The question shows its mark; every other box has no icon.
    Fl_Widget* icon = fl_message_icon();
    if (request.questionIcon) {
        icon->show();
    } else {
        icon->hide();
    }
    const std::string text = exactLabel(request.text);
    switch (request.buttons) {
    case MessageButtons::OkCancel:
        return fl_choice("%s", "Cancel", "OK", nullptr, text.c_str()) == 1 ? MessageAnswer::Ok
                                                                           : MessageAnswer::Cancel;
    case MessageButtons::YesNo:
        if (request.defaultNo) {
            // Return takes the second button: No there, Yes beside it; Escape answers 0 (No).
            return fl_choice("%s", nullptr, "&No", "&Yes", text.c_str()) == 2 ? MessageAnswer::Yes
                                                                              : MessageAnswer::No;
        }
        // Return answers Yes, Escape No.
        return fl_choice("%s", "&No", "&Yes", nullptr, text.c_str()) == 1 ? MessageAnswer::Yes
                                                                          : MessageAnswer::No;
    case MessageButtons::Ok:
    default:
        fl_message("%s", text.c_str());
        return MessageAnswer::Ok;
    }
}

bool FltkWizardPlatform::reportMessage(const MessageRequest& request) {
    if (window_ == nullptr && !displayAvailable()) {
        return false;
    }
    messageBox(request);
    return true;
}

bool FltkWizardPlatform::browseFolder(const std::string& title, std::string& path) {
    // The toolkit's folder chooser, with a name typed into it kept in the folder it shows.
    Fl_File_Chooser chooser(path.c_str(), "*", Fl_File_Chooser::CREATE | Fl_File_Chooser::DIRECTORY,
                            title.c_str());
    chooser.show();
    qkdisplay::keepTypedNamesInTheShownFolder(chooser);
    while (chooser.shown()) {
        Fl::wait();
    }
    const char* chosen = chooser.value();
    if (chosen == nullptr || *chosen == '\0') {
        return false;
    }
    path = chosen;
    return true;
}

int FltkWizardPlatform::runLoop() {
    while (!quit_) {
        if (Fl::wait() < 0) {
            break;
        }
        if (window_ != nullptr && !window_->shown() && !quit_) {
            quit_ = 0;
        }
    }
    const int code = quit_.value_or(0);
    quit_.reset();
    return code;
}

void FltkWizardPlatform::postQuit(int code) {
    if (!quit_) {
        quit_ = code;
    }
}

void FltkWizardPlatform::processPending() {
    Fl::check();
}

void FltkWizardPlatform::widgetCallback(Fl_Widget* widget, void* data) {
    auto* entry = static_cast<Entry*>(data);
    FltkWizardPlatform* self = entry->owner;
    if (entry->kind == WidgetKind::RadioButton) {
        static_cast<Fl_Button*>(widget)->value(1);
        for (auto& [id, other] : self->widgets_) {
            if (other.get() != entry && other->kind == WidgetKind::RadioButton &&
                other->group == entry->group) {
                static_cast<Fl_Button*>(other->widget)->value(0);
            }
        }
    }
    if (self->events_ != nullptr) {
        // The entry may be gone after this call (a page change destroys widgets).
        self->events_->onCommand(entry->controlId, 0, entry->id);
    }
}

void FltkWizardPlatform::closeCallback(Fl_Widget*, void* data) {
    auto* self = static_cast<FltkWizardPlatform*>(data);
    if (self->events_ != nullptr) {
        self->events_->onClose();
    } else {
        self->postQuit(0);
    }
}

} // namespace wizard
