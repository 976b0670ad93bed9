#pragma once
// The viewer window's view of the windowing system. The window logic (ViewerController)
// talks only to this interface, so it runs unchanged against the real toolkit and
// against an in-memory stand-in in tests.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lumascope {

// What an open or save dialog is asked to show.
struct FileDialogRequest {
    std::string title;
    // (description, pattern) pairs; the first one is selected.
    std::vector<std::pair<std::string, std::string>> filters;
    std::string defaultExtension; // appended when the chosen name has none
    bool mustExist = false;       // only existing files are accepted
    bool hasOwner = true;         // false before the main window exists
};

class ViewerPlatform {
public:
    virtual ~ViewerPlatform() = default;

    // Repaint the whole window later, without erasing it first.
    virtual void invalidate() = 0;
    // Repaint now; a toolkit may merge several requests into the next frame.
    virtual void drawNow() = 0;
    virtual void setTitle(const std::string& title) = 0;
    // Screen coordinates.
    virtual void warpCursor(int x, int y) = 0;
    virtual void screenSize(int& width, int& height) = 0;
    // Screen position of the client area's top-left corner.
    virtual void clientOrigin(int& x, int& y) = 0;
    // An information box.
    virtual void messageBox(const std::string& text, const std::string& caption) = 0;
    // An error box; detail is one line for standard error that says why (the box's text is
    // fixed and says only what failed).
    virtual void errorBox(const std::string& text, const std::string& caption,
                          const std::string& detail) = 0;
    // Both return false when cancelled; fileName holds the start name and receives the choice.
    // A start name without a folder starts in the current folder.
    virtual bool openFileDialog(const FileDialogRequest& request, std::string& fileName) = 0;
    virtual bool saveFileDialog(const FileDialogRequest& request, std::string& fileName) = 0;
    // Ends the message loop with this code.
    virtual void postQuit(int code) = 0;
    // Runs the task on the main thread; callable from any thread.
    virtual void postToMainThread(std::function<void()> task) = 0;
};

} // namespace lumascope
