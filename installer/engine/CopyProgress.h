#pragma once
// What the user sees of the file loop while it runs. The loop writes files in batches and tells
// the handler about each file once its batch is committed; meanwhile this keeps the window
// answering (repaints, button presses) and the overall bar moving: between the files of a
// batch, inside a large file as it is inflated, and while the batch's records and contents are
// put on the device, which runs on a helper thread so that a slow device does not freeze the
// window. Pumps and in-between bar moves are spaced by at least kInterval.
#include <chrono>
#include <cstdint>
#include <functional>

class UiHandler;

class CopyProgress {
public:
    static constexpr std::chrono::milliseconds kInterval{30};

    explicit CopyProgress(UiHandler* ui);

    // The overall bar at the percent; a bar never moves back, and an unchanged value is not
    // sent again.
    void overall(int percent);
    // Between files: the bar at file `index` of `count`, and the window's pending messages
    // (when the interval has passed).
    void between(int index, int count);
    // Inside file `index` of `count`, `done` of its `size` bytes written: the same.
    void within(int index, int count, uint64_t done, uint64_t size);
    // Runs `work` on a helper thread while the window answers; its answer. When no thread can
    // be had, `work` runs here.
    bool whileAnswering(const std::function<bool()>& work);

private:
    bool due();

    UiHandler* ui_;
    std::chrono::steady_clock::time_point last_;
    int shown_ = -1;
};
