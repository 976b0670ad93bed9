#pragma once
// The viewer's main window in FLTK: a top-level window with the menu bar and, below it,
// the OpenGL drawing area whose events go to the ViewerController. FltkPlatform is the
// controller's ViewerPlatform on top of it.
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Window.H>

#include <memory>

#include "viewer/GLPainter.h"
#include "viewer/SampleDrawing.h"
#include "viewer/ViewerController.h"
#include "viewer/ViewerPlatform.h"

namespace lumascope {

class FltkPlatform;

class MapView : public Fl_Gl_Window {
public:
    MapView(int x, int y, int w, int h);
    void setController(ViewerController* controller) { controller_ = controller; }
    GLPainter& painter() { return painter_; }

    void draw() override;
    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;

private:
    class Surface : public GLSurface {
    public:
        explicit Surface(MapView& view) : view_(view) {}
        bool makeCurrent() override;
        void present() override {} // FLTK swaps the buffers after draw()
        void releaseCurrent() override {}
        void size(int& width, int& height) override;

    private:
        MapView& view_;
    };

    ViewerController* controller_ = nullptr;
    Surface surface_{*this};
    GLPainter painter_;
    bool created_ = false;
};

class ViewerWindow : public Fl_Window {
public:
    ViewerWindow(int clientWidth, int clientHeight);
    MapView& view() { return *view_; }
    void setController(ViewerController* controller);

private:
    static void menuCallback(Fl_Widget* widget, void* data);
    static void closeCallback(Fl_Widget* widget, void* data);

    Fl_Menu_Bar* menu_;
    MapView* view_;
    ViewerController* controller_ = nullptr;
};

class FltkPlatform : public ViewerPlatform {
public:
    explicit FltkPlatform(ViewerWindow* window) : window_(window) {}

    void invalidate() override;
    void drawNow() override;
    void setTitle(const std::string& title) override;
    void warpCursor(int x, int y) override;
    void screenSize(int& width, int& height) override;
    void clientOrigin(int& x, int& y) override;
    void messageBox(const std::string& text, const std::string& caption) override;
    void errorBox(const std::string& text, const std::string& caption,
                  const std::string& detail) override;
    bool openFileDialog(const FileDialogRequest& request, std::string& fileName) override;
    bool saveFileDialog(const FileDialogRequest& request, std::string& fileName) override;
    void postQuit(int code) override;
    void postToMainThread(std::function<void()> task) override;

    int quitCode() const { return quitCode_; }

private:
    ViewerWindow* window_;
    int quitCode_ = 0;
};

// FLTK's file chooser run modally; false when cancelled. Also used before the main window
// exists.
bool runFileChooser(const FileDialogRequest& request, bool save, std::string& fileName);

} // namespace lumascope
