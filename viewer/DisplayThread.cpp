#include "viewer/DisplayThread.h"

#include <chrono>

#include "viewer/FailureLines.h"
#include "viewer/ViewerMenu.h"

namespace lumascope {

namespace {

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
    if (!thread_.joinable())
        return true;
    bool ended;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ended = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return finished_; });
    }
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
    if (!map)
        return ViewFit{};
    IrradianceMapParams params = viewerMapParams();
    map->setParams(1, &params, session.loadFlag);
    if (session.loadFlag) {
        if (map->load(session.fileName.c_str(), 1, 0.0f) != 0) {
            std::string detail = loadFailureLine(session.fileName, map);
            platform.postToMainThread([&platform, detail] {
                platform.errorBox(kUnrecognizedFormatText, kMessageCaption, detail);
            });
        }
    } else {
        map->build(kIrradianceBuildAll);
    }
    PositionBox box;
    BoxGrower grower(box);
    map->enumerate(0, &grower);
    return fitViewToBox(box);
}

void DisplayThread::run() {
    ViewFit fit = prepareMap(session_, platform_);
    ViewerController& controller = controller_;
    platform_.postToMainThread([&controller, fit] { controller.onViewReady(fit); });
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return quit_; });
    }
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
