/*
 * Runs the viewer's map work on its own thread. prepareMap loads or builds the session's map and
 * fits a view to its samples, and the fit is posted to the controller on the main thread. The
 * thread then sleeps until postQuit and frees the map. quit_ and finished_ share one mutex and one
 * condition variable, waited on by both run and waitForEnd.
 */
#include "viewer/DisplayThread.h"

#include <chrono>
#include <new>

#include "viewer/FailureLines.h"
#include "viewer/ViewerMenu.h"

namespace lumascope {

namespace {

// Widens the box by the position of each sample the walk visits.
class BoxGrower : public IrradianceSampleCallback {
public:
    explicit BoxGrower(PositionBox& box) : box_(box) {}
    int visit(IrradianceSample* sample) override {
        box_.add(sample->position);
        return 1;
    }

private:
    PositionBox& box_;
};

} // namespace

DisplayThread::DisplayThread(ViewerSession& session, ViewerPlatform& platform,
                             ViewerController& controller)
    : session_(session), platform_(platform), controller_(controller) {}

DisplayThread::~DisplayThread() {
    // Destroying a joinable std::thread ends the program, so a thread still running is detached
    // instead.
    if (thread_.joinable())
        thread_.detach();
}

void DisplayThread::start() {
    thread_ = std::thread([this] { run(); });
}

void DisplayThread::postQuit() {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    changed_.notify_all();
}

bool DisplayThread::waitForEnd(int timeoutMs) {
    // A thread that was never started counts as ended.
    if (!thread_.joinable())
        return true;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ended = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return finished_; });
    }
    // The thread is joined only after finished_ was seen; one still busy at the timeout is
    // detached rather than joined.
    if (ended)
        thread_.join();
    else
        thread_.detach();
    return ended;
}

ViewFit DisplayThread::prepareMap(ViewerSession& session, ViewerPlatform& platform) {
    if (!session.map)
        session.map = QUtils::newDefaultIrradianceMap();
    IrradianceMap* map = session.map;
    // Message boxes are posted to the main thread, and the detail is copied into the task because
    // the task runs after this function has returned.
    const auto report = [&platform](const char* text, std::string detail) {
        platform.postToMainThread(
            [&platform, text, detail] { platform.errorBox(text, kMessageCaption, detail); });
    };
    if (!map) {
        // A map that could not be made counts as a failed start-up load only when a load was asked
        // for.
        session.startLoadFailed = session.loadFlag != 0;
        report(kOutOfMemoryText, loadFailureLine(session.fileName, nullptr));
        return ViewFit{};
    }
    IrradianceMapParams params = viewerMapParams();
    map->setParams(1, &params, session.loadFlag);
    if (session.loadFlag) {
        const int result = map->load(session.fileName.c_str(), 1, 0.0f);
        if (result != 0) {
            session.startLoadFailed = true;
            report(loadFailureText(map, result), loadFailureLine(session.fileName, map));
        }
    } else {
        try {
            map->build(kIrradianceBuildAll);
        } catch (const std::bad_alloc& failure) {
            // The samples stay on show; only their tree is missing.
            report(kOutOfMemoryText, buildFailureLine(session.fileName, failure.what()));
        }
    }
    // An empty map leaves the box with no samples, and fitViewToBox then returns the default fit.
    PositionBox box;
    BoxGrower grower(box);
    map->enumerate(0, &grower);
    return fitViewToBox(box);
}

void DisplayThread::run() {
    // The top of the thread: nothing may leave it, or the program ends.
    ViewFit fit;
    try {
        fit = prepareMap(session_, platform_);
    } catch (const std::bad_alloc& failure) {
        session_.startLoadFailed = session_.loadFlag != 0;
        const std::string detail =
            std::string("lumascope: not enough memory: ") + failure.what() + "\n";
        ViewerPlatform& platform = platform_;
        platform_.postToMainThread(
            [&platform, detail] { platform.errorBox(kOutOfMemoryText, kMessageCaption, detail); });
    }
    // The view is handed over even after a failure, with the default fit, so the window still
    // opens.
    ViewerController& controller = controller_;
    platform_.postToMainThread([&controller, fit] { controller.onViewReady(fit); });
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return quit_; });
    }
    // The map is freed only once quit is posted. finished_ is then set under the lock and the
    // waiters are woken, which is what waitForEnd waits for.
    if (session_.map) {
        session_.map->clear();
        QUtils::deleteDefaultIrradianceMap(session_.map);
        session_.map = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

} // namespace lumascope
