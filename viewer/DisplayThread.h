#pragma once
// The display thread: loads the named map (or builds the one merged from the command line),
// fits the view to its samples and hands the view to the main thread; then waits until it
// is told to quit, and clears and deletes the map.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "viewer/ViewNavigation.h"
#include "viewer/ViewerController.h"
#include "viewer/ViewerPlatform.h"
#include "viewer/ViewerSession.h"

namespace lumascope {

class DisplayThread {
public:
    DisplayThread(ViewerSession& session, ViewerPlatform& platform, ViewerController& controller);
    // A thread that is still running is left to run (see waitForEnd).
    ~DisplayThread();
    DisplayThread(const DisplayThread&) = delete;
    DisplayThread& operator=(const DisplayThread&) = delete;

    void start();
    // Tells the thread to quit; a quit sent before the thread waits for it is kept.
    void postQuit();
    // Waits at most timeoutMs for the thread to end. True: it has ended and is joined.
    // False: it is still busy and is left running, detached (the process may end anyway).
    bool waitForEnd(int timeoutMs);

    // The thread's work up to the hand-over, on the calling thread: creates the map when
    // there is none, gives it the viewer's parameters, loads or builds it (a failed load is
    // reported in a message box on the main thread and what was read is kept) and fits the
    // view to its samples.
    static ViewFit prepareMap(ViewerSession& session, ViewerPlatform& platform);

private:
    void run();

    ViewerSession& session_;
    ViewerPlatform& platform_;
    ViewerController& controller_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false;
    bool finished_ = false;
};

} // namespace lumascope
