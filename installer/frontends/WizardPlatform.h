#pragma once
// The wizard window's view of the windowing system. The wizard (GuiHandler) and its field
// controls talk only to this interface, so their logic runs unchanged against the real toolkit
// and against an in-memory stand-in in tests.
//
// Widgets are child windows of the one main window, named by a non-zero handle; 0 is "no
// widget". Operations on handle 0 or on a destroyed widget do nothing.
#include <memory>
#include <optional>
#include <string>

namespace wizard {

using WidgetId = int;

enum class WidgetKind {
    Button,      // push button
    CheckBox,    // automatic check box
    RadioButton, // automatic radio button: checking one unchecks the others of its group
    Label,       // static text
    Frame,       // bordered static (lines and separators)
    RichText,    // read-only multi-line text with a vertical scroll bar
    Progress,    // smooth bar, range 0 to 100
    List,        // unsorted list with scroll bars
    Edit,        // one-line text entry
};

enum class TextAlign { Left, Center, Right };

// A rich text as the text box shows it: the text with '\n' line ends and, when not empty, one
// style letter per byte of the text (A plain, B bold, C italic, D bold italic).
struct RichTextContent {
    std::string text;
    std::string styles;
};

struct WidgetSpec {
    WidgetKind kind = WidgetKind::Label;
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;
    int controlId = -1;
    TextAlign align = TextAlign::Left;
    // Starts a new group: a radio button created after this widget no longer belongs to the
    // group of the radio buttons before it.
    bool groupStart = false;
    bool defaultButton = false;
    // A RichText box's content; without it the box shows `text` as plain text.
    std::optional<RichTextContent> rich;
};

enum class MessageButtons { OkCancel, Ok, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string text; // lines are separated by '\r'
    std::string caption;
    MessageButtons buttons = MessageButtons::Ok;
    bool questionIcon = false;
    bool defaultNo = false;
    bool hasOwner = false; // false before the main window exists
};

// What the window tells its owner.
class WizardEvents {
public:
    virtual ~WizardEvents() = default;
    // A button or control was used: its control id, the notification code (0 for a click) and
    // the widget.
    virtual void onCommand(int controlId, int code, WidgetId widget) = 0;
    // The close box was used.
    virtual void onClose() = 0;
    // The client area has a new size.
    virtual void onResize(int width, int height) = 0;
};

class WizardPlatform {
public:
    virtual ~WizardPlatform() = default;

    // Creates and shows the main window, centred on the screen, with an outer size of width by
    // height plus the caption. icon: the icon picture (u32 width, u32 height, BGRA pixels), or
    // null. False when the window cannot be made.
    virtual bool createMainWindow(const std::string& title, int width, int height,
                                  const unsigned char* icon, WizardEvents* events) = 0;
    virtual bool hasMainWindow() const = 0;
    virtual void clientSize(int& width, int& height) const = 0;

    virtual WidgetId createWidget(const WidgetSpec& spec) = 0;
    // A picture (u32 width, u32 height, BGRA pixels) at (x, y), sized to the picture; the
    // widget owns the buffer. 0 (and the buffer freed) when it cannot be made.
    virtual WidgetId createImage(int x, int y, std::unique_ptr<unsigned char[]> picture) = 0;
    virtual void destroyWidget(WidgetId widget) = 0;
    virtual void moveWidget(WidgetId widget, int x, int y, int w, int h) = 0;

    virtual void setText(WidgetId widget, const std::string& text) = 0;
    virtual std::string text(WidgetId widget) const = 0;
    virtual void setEnabled(WidgetId widget, bool enabled) = 0;
    virtual void setVisible(WidgetId widget, bool visible) = 0;
    virtual void setChecked(WidgetId widget, bool checked) = 0;
    virtual bool checked(WidgetId widget) const = 0;
    virtual void setProgress(WidgetId widget, int percent) = 0;

    // Appends a line to a list and answers its index.
    virtual int addListLine(WidgetId list, const std::string& line) = 0;
    virtual void selectListLine(WidgetId list, int index) = 0;
    // Width in pixels of the text in the widget's own font.
    virtual int textWidth(WidgetId widget, const std::string& text) const = 0;
    virtual int horizontalExtent(WidgetId list) const = 0;
    virtual void setHorizontalExtent(WidgetId list, int width) = 0;

    virtual MessageAnswer messageBox(const MessageRequest& request) = 0;
    // The folder browser: true and the chosen path in `path` when a folder was picked.
    virtual bool browseFolder(const std::string& title, std::string& path) = 0;

    // Runs the message loop until a quit is requested; answers its code. A quit requested
    // while no loop runs (or while pending events are processed) is kept for the next loop.
    virtual int runLoop() = 0;
    virtual void postQuit(int code) = 0;
    // Processes every pending event and returns; a quit request stays pending.
    virtual void processPending() = 0;
};

} // namespace wizard
