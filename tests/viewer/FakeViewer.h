/*
 * FakePlatform implements ViewerPlatform by recording every call in public counters and vectors
 * that tests read back; it queues tasks posted to the main thread until runPosted runs them, and
 * answers file dialogs from a queue filled by answerDialog. FakePainter records what a ViewPainter
 * is told, keeping each painted map pointer. mapFileBytes and mapFileBytesV1 write the two map
 * file layouts the display-thread tests load, with each record's fields in file order.
 */
#pragma once
// In-memory stand-ins for the viewer window's platform and painter, and a writer of small
// map files built byte by byte, for the window-logic tests.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ByteBuilder.h"
#include "irradiance/IrradianceMap.h"
#include "viewer/ViewPainter.h"
#include "viewer/ViewerPlatform.h"

namespace lumascope::test {

class FakePlatform : public ViewerPlatform {
public:
    struct Error {
        std::string text, caption, detail;
    };
    struct Dialog {
        bool save;
        FileDialogRequest request;
        // The name held by the caller when the dialog was opened.
        std::string startName;
    };

    void invalidate() override { ++invalidates; }
    void drawNow() override { ++draws; }
    void setTitle(const std::string& t) override { titles.push_back(t); }
    void warpCursor(int x, int y) override { warps.emplace_back(x, y); }
    void screenSize(int& w, int& h) override {
        w = screenWidth;
        h = screenHeight;
    }
    void clientOrigin(int& x, int& y) override {
        x = originX;
        y = originY;
    }
    void messageBox(const std::string& text, const std::string& caption) override {
        messages.emplace_back(text, caption);
    }
    void errorBox(const std::string& text, const std::string& caption,
                  const std::string& detail) override {
        errors.push_back(Error{text, caption, detail});
    }
    bool openFileDialog(const FileDialogRequest& r, std::string& name) override {
        return dialog(false, r, name);
    }
    bool saveFileDialog(const FileDialogRequest& r, std::string& name) override {
        return dialog(true, r, name);
    }
    void postQuit(int code) override { quitCodes.push_back(code); }
    // The queue is the only member behind the mutex, because the display thread posts while the
    // test thread runs tasks.
    void postToMainThread(std::function<void()> task) override {
        std::lock_guard<std::mutex> lock(mutex_);
        posted_.push_back(std::move(task));
    }

    // Runs the tasks posted so far, as the main thread's loop would.
    int runPosted() {
        // Each task is taken out under the lock but run after it is released, so a task may post
        // more; those also run in this call, and the count returns only once the queue is empty.
        int n = 0;
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (posted_.empty())
                    return n;
                task = std::move(posted_.front());
                posted_.pop_front();
            }
            task();
            ++n;
        }
    }

    // The next dialog answers with this name (nullopt: cancelled).
    void answerDialog(std::optional<std::string> name) { answers_.push_back(std::move(name)); }

    int invalidates = 0;
    int draws = 0;
    std::vector<std::string> titles;
    std::vector<std::pair<int, int>> warps;
    std::vector<std::pair<std::string, std::string>> messages; // information boxes
    std::vector<Error> errors;
    std::vector<Dialog> dialogs;
    std::vector<int> quitCodes;
    // Values handed back by screenSize and clientOrigin; tests may change them before the call.
    int screenWidth = 1280;
    int screenHeight = 1024;
    int originX = 100;
    int originY = 50;

private:
    // Every dialog is recorded with its request and starting name. An empty answer queue or a
    // nullopt answer counts as cancelled: false is returned and name is left unchanged.
    bool dialog(bool save, const FileDialogRequest& r, std::string& name) {
        dialogs.push_back(Dialog{save, r, name});
        if (answers_.empty())
            return false;
        std::optional<std::string> a = answers_.front();
        answers_.pop_front();
        if (!a)
            return false;
        name = *a;
        return true;
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
    std::deque<std::optional<std::string>> answers_;
};

class FakePainter : public ViewPainter {
public:
    void setCamera(QUtils::PinholeCamera* c) override { camera = c; }
    void setClearColor(float r, float g, float b) override { clear = {r, g, b}; }
    void setFarDistance(float d) override { farDistance = d; }
    void resize(int w, int h) override { sizes.emplace_back(w, h); }
    void paint(IrradianceMap* map) override { paints.push_back(map); }

    QUtils::PinholeCamera* camera = nullptr;
    std::vector<float> clear;
    float farDistance = 0.0f;
    std::vector<std::pair<int, int>> sizes;
    std::vector<IrradianceMap*> paints;
};

// A sample of a test map: position, normal (0, 0, 1) unless given, radius, colour word.
struct TestSample {
    // x, y and z have no defaults, so each brace list must give them.
    float x, y, z;
    float radius = 1.0f;
    uint32_t color = 0x81102040; // bytes 64, 32, 16, 129: (1, 0.5, 0.25)
    float nx = 0.0f, ny = 0.0f, nz = 1.0f;
};

// A current-version map file (0xB0000) with an empty (N = 0) parameter block.
inline std::string mapFileBytes(const std::vector<TestSample>& samples) {
    qktest::ByteBuilder b;
    // A 12-byte header: version word, sample count, parameter count 0.
    b.u32(0xB0000).u32(static_cast<uint32_t>(samples.size())).u32(0);
    // Each record is 84 bytes: 24 of position and normal, 12 of radius and two colour words, 8 of
    // codes, 4 of group, 24 zero bytes and 12 of level, aux and time.
    for (const TestSample& s : samples) {
        b.f32(s.x).f32(s.y).f32(s.z);
        b.f32(s.nx).f32(s.ny).f32(s.nz);
        b.f32(s.radius).u32(s.color).u32(0);   // radius, color, color2
        b.u16(65535).u16(32767).u16(0).u16(0); // normalCode, directionCode
        b.i32(0);                              // group
        b.fill(24);                            // extraColors
        b.i32(0).f32(0).f32(0);                // level, aux, time
    }
    return b.str();
}

// A file of the first version (0x10000): 56-byte records of floats.
inline std::string mapFileBytesV1(const std::vector<TestSample>& samples) {
    qktest::ByteBuilder b;
    b.u32(0x10000).u32(static_cast<uint32_t>(samples.size()));
    // Fourteen 4-byte fields make the 56 bytes: seven from the sample, six fixed floats and one
    // filler word; the sample's color word is not written in this layout.
    for (const TestSample& s : samples) {
        b.f32(s.x).f32(s.y).f32(s.z).f32(s.nx).f32(s.ny).f32(s.nz).f32(s.radius);
        b.f32(1.0f).f32(0.5f).f32(0.25f); // colour
        b.f32(0).f32(0).f32(1);           // direction
        b.u32(0xEEEEEEEE);                // unread
    }
    return b.str();
}

} // namespace lumascope::test
