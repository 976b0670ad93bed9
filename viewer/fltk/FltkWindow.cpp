/*
 * Binds ViewerController to FLTK. MapView is the OpenGL drawing area that turns FLTK events into
 * controller calls. ViewerWindow puts the menu bar above it, and FltkPlatform answers the
 * controller's requests with FLTK calls. Each menu item carries its command id as user data, and
 * menuCallback passes that id to onCommand. The first draw attaches the painter and calls
 * onCreate, so no GL work happens before the context exists. runFileChooser serves both the
 * start-up dialog and the menu's file dialogs.
 */
#include "viewer/fltk/FltkWindow.h"
#include "platform/display/FileChooserTyping.h"
#include "platform/display/ToolkitDisplay.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/fl_ask.H>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "viewer/DialogStart.h"
#include "viewer/ViewerMenu.h"

namespace lumascope {

namespace {

constexpr int kMenuBarHeight = 25;

// Every button other than middle and right, the left included, maps to Left.
MouseButton buttonOf(int fltkButton) {
    switch (fltkButton) {
    case FL_MIDDLE_MOUSE:
        return MouseButton::Middle;
    case FL_RIGHT_MOUSE:
        return MouseButton::Right;
    default:
        return MouseButton::Left;
    }
}

void* commandData(int id) {
    // Command ids travel through FLTK's void* user data as integers, and menuCallback casts them
    // back.
    return reinterpret_cast<void*>(static_cast<intptr_t>(id));
}

// "Description (pattern)" entries separated by tabs, as the file chooser reads them.
std::string chooserFilter(const FileDialogRequest& request) {
    std::string filter;
    for (const auto& [description, pattern] : request.filters) {
        if (!filter.empty())
            filter += '\t';
        // For example, "Irradiance map (*.qnmap)" already contains "(*.qnmap)" and is kept as it
        // is, while a pair such as ("Maps", "*.m") becomes "Maps (*.m)".
        if (description.find("(" + pattern + ")") != std::string::npos)
            filter += description;
        else
            filter += description + " (" + pattern + ")";
    }
    return filter;
}

bool hasExtension(const std::string& name) {
    // Only the last path component is checked, so a dot in a folder name does not count; a name
    // such as ".qnmap" has no extension.
    return std::filesystem::path(name).filename().has_extension();
}

} // namespace

// ---- the drawing area ----

MapView::MapView(int x, int y, int w, int h) : Fl_Gl_Window(x, y, w, h) {
    int full = FL_RGB8 | FL_DOUBLE | FL_DEPTH | FL_STENCIL;
    // The view asks for 8-bit RGB with double buffer, depth and stencil, and falls back to RGB,
    // double buffer and depth when the display cannot give the full set.
    mode(can_do(full) ? full : FL_RGB | FL_DOUBLE | FL_DEPTH);
    default_cursor(FL_CURSOR_CROSS);
}

bool MapView::Surface::makeCurrent() {
    view_.make_current();
    // Always reports success, because make_current returns nothing.
    return true;
}

void MapView::Surface::size(int& width, int& height) {
    // Pixel sizes can exceed w() and h() on scaled displays.
    width = view_.pixel_w();
    height = view_.pixel_h();
}

void MapView::draw() {
    // Without a controller the view draws nothing.
    if (!controller_)
        return;
    // The context exists from the first draw on: the painter and the window's own set-up
    // wait for it.
    if (!created_) {
        painter_.attachWindow(&surface_);
        controller_->onCreate();
        created_ = true;
    }
    // valid() is false after a resize or on a new context, so the painter learns the pixel size
    // before it paints.
    if (!valid())
        painter_.resize(pixel_w(), pixel_h());
    controller_->onPaint();
}

int MapView::handle(int event) {
    if (!controller_)
        return Fl_Gl_Window::handle(event);
    switch (event) {
    case FL_PUSH:
        take_focus();
        // Shift is read only at the press, so it chooses the drag mode for the whole drag.
        controller_->onButtonDown(buttonOf(Fl::event_button()), Fl::event_state(FL_SHIFT) != 0,
                                  Fl::event_x(), Fl::event_y());
        return 1;
    case FL_RELEASE:
        controller_->onButtonUp(buttonOf(Fl::event_button()));
        return 1;
    case FL_DRAG:
    // Plain moves reach the controller too, and it ignores them while no drag runs.
    case FL_MOVE:
        controller_->onMouseMove(Fl::event_x(), Fl::event_y());
        return 1;
    case FL_ENTER:
    case FL_LEAVE:
    case FL_FOCUS:
    case FL_UNFOCUS:
        // Answering 1 to FL_ENTER tells FLTK that the view takes mouse events, which it needs to
        // receive FL_MOVE.
        return 1;
    default:
        return Fl_Gl_Window::handle(event);
    }
}

void MapView::resize(int x, int y, int w, int h) {
    Fl_Gl_Window::resize(x, y, w, h);
    // The controller receives the logical size, while draw gives the painter pixel sizes.
    if (controller_)
        controller_->onResize(w, h);
}

// ---- the main window ----

ViewerWindow::ViewerWindow(int clientWidth, int clientHeight)
    : Fl_Window(clientWidth, clientHeight + kMenuBarHeight) {
    xclass(kWindowClassName);
    // The window is made taller by the menu bar's height, so the view keeps the client size it was
    // asked for.
    menu_ = new Fl_Menu_Bar(0, 0, clientWidth, kMenuBarHeight);
    menu_->add("File", 0, nullptr, commandData(kMenuFile), FL_SUBMENU);
    menu_->add("File/Open...", 0, menuCallback, commandData(kMenuOpen));
    menu_->add("File/Save...", 0, menuCallback, commandData(kMenuSave));
    menu_->add("File/Merge...", 0, menuCallback, commandData(kMenuMerge));
    menu_->add("File/Properties...", 0, menuCallback, commandData(kMenuProperties));
    menu_->add("File/Exit", 0, menuCallback, commandData(kMenuExit));
    menu_->add("Help", 0, nullptr, nullptr, FL_SUBMENU);
    menu_->add("Help/About...", 0, menuCallback, commandData(kMenuAbout));
    view_ = new MapView(0, kMenuBarHeight, clientWidth, clientHeight);
    end();
    // Only the view grows with the window, and the menu bar keeps its height.
    resizable(view_);
    callback(closeCallback, this);
}

void ViewerWindow::setController(ViewerController* controller) {
    controller_ = controller;
    view_->setController(controller);
    menu_->user_data(this);
}

void ViewerWindow::menuCallback(Fl_Widget* widget, void*) {
    auto* bar = static_cast<Fl_Menu_Bar*>(widget);
    // The id is read from the chosen item, because every item shares this callback and its data
    // argument.
    const Fl_Menu_Item* item = bar->mvalue();
    auto* window = static_cast<ViewerWindow*>(bar->window());
    if (!item || !window || !window->controller_)
        return;
    window->controller_->onCommand(static_cast<int>(reinterpret_cast<intptr_t>(item->user_data())));
}

void ViewerWindow::closeCallback(Fl_Widget*, void* data) {
    // FLTK closes a window on Escape; the viewer closes only when asked to.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
        return;
    auto* window = static_cast<ViewerWindow*>(data);
    // With a controller, onDestroy posts the quit, which hides every window. Without one, the
    // window only hides.
    if (window->controller_)
        window->controller_->onDestroy();
    else
        window->hide();
}

// ---- the platform ----

void FltkPlatform::invalidate() {
    window_->view().redraw();
}

void FltkPlatform::drawNow() {
    // Marked now and drawn once the pending events are handled, so a fast drag costs one
    // frame per batch of mouse moves.
    window_->view().redraw();
}

void FltkPlatform::setTitle(const std::string& title) {
    window_->copy_label(title.c_str());
}

void FltkPlatform::warpCursor(int x, int y) {
    qkdisplay::warpCursor(x, y);
}

void FltkPlatform::screenSize(int& width, int& height) {
    int x = 0, y = 0;
    // Only screen 0 is measured, and its origin is discarded.
    Fl::screen_xywh(x, y, width, height, 0);
}

void FltkPlatform::clientOrigin(int& x, int& y) {
    // The root position of the view rather than of the window includes the menu bar's height.
    x = window_->view().x_root();
    y = window_->view().y_root();
}

void FltkPlatform::messageBox(const std::string& text, const std::string& caption) {
    fl_message_title(caption.c_str());
    fl_message("%s", text.c_str());
}

void FltkPlatform::errorBox(const std::string& text, const std::string& caption,
                            const std::string& detail) {
    // The detail is flushed to standard error before the modal alert, so it appears while the box
    // is up.
    std::fputs(detail.c_str(), stderr);
    std::fflush(stderr);
    fl_message_title(caption.c_str());
    fl_alert("%s", text.c_str());
}

bool FltkPlatform::openFileDialog(const FileDialogRequest& request, std::string& fileName) {
    return runFileChooser(request, false, fileName);
}

bool FltkPlatform::saveFileDialog(const FileDialogRequest& request, std::string& fileName) {
    return runFileChooser(request, true, fileName);
}

void FltkPlatform::postQuit(int code) {
    quitCode_ = code;
    // Fl::run returns once no window is shown, and the code is kept for runViewerWindow to read
    // afterwards.
    while (Fl_Window* w = Fl::first_window())
        w->hide();
}

void FltkPlatform::postToMainThread(std::function<void()> task) {
    // Fl::awake carries only a pointer, so the task moves to the heap, and run deletes it after
    // running it on the main thread.
    auto* heapTask = new std::function<void()>(std::move(task));
    auto run = [](void* data) {
        auto* t = static_cast<std::function<void()>*>(data);
        (*t)();
        delete t;
    };
    // The queue is bounded; wait for room rather than lose the task.
    while (Fl::awake(run, heapTask) != 0)
        std::this_thread::yield();
}

bool runFileChooser(const FileDialogRequest& request, bool save, std::string& fileName) {
    std::string filter = chooserFilter(request);
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    // If current_path fails, dialogStartName gets an empty folder.
    const std::string start = dialogStartName(fileName, ec ? std::string() : here.string());
    for (;;) {
        Fl_File_Chooser chooser(start.c_str(), filter.c_str(),
                                save ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE,
                                request.title.c_str());
        chooser.filter_value(0);
        chooser.show();
        qkdisplay::keepTypedNamesInTheShownFolder(chooser);
        // The chooser is waited for by pumping events until it closes.
        while (chooser.shown())
            Fl::wait();
        const char* chosen = chooser.value();
        // No choice, or an empty one, counts as a cancel.
        if (!chosen || !*chosen)
            return false;
        std::string name = chosen;
        // The default extension is added only when the last name component has none.
        if (!request.defaultExtension.empty() && !hasExtension(name))
            name += "." + request.defaultExtension;
        if (request.mustExist && !std::filesystem::is_regular_file(name))
            continue; // ask again, as for a name that does not exist
        // The name is clipped to 511 characters, as the session stores names.
        fileName = name.substr(0, kFileNameCapacity - 1);
        return true;
    }
}

} // namespace lumascope
