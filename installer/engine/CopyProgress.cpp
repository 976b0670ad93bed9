/*
 * Throttles the file loop's progress reports. `due()` lets a bar move or a handler pump through
 * only when `kInterval` has passed since the last one that did. `overall()` keeps the bar from
 * moving back. `whileAnswering()` pumps `fileProgress` with null arguments while the work runs
 * elsewhere. `between()` and `within()` share `last_`, so their reports taken together are spaced
 * by the interval.
 */
#include "installer/engine/CopyProgress.h"

#include "installer/engine/UiHandler.h"

#include <exception>
#include <future>

CopyProgress::CopyProgress(UiHandler* ui) : ui_(ui), last_(std::chrono::steady_clock::now()) {}

void CopyProgress::overall(int percent) {
    if (percent <= shown_)
        return;
    shown_ = percent;
    ui_->setOverallProgress(percent);
}

bool CopyProgress::due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kInterval)
        return false;
    last_ = now;
    return true;
}

void CopyProgress::between(int index, int count) {
    if (count <= 0 || !due())
        return;
    overall(static_cast<int>(100.0 * index / count));
    ui_->fileProgress(nullptr, nullptr, 0, 0);
}

void CopyProgress::within(int index, int count, uint64_t done, uint64_t size) {
    if (count <= 0 || size == 0 || !due())
        return;
    // For 4 files with file 1 half done, (1 + 0.5) * 100 / 4 gives 37. At share 1.0 the result
    // would be 50, the next file's start, so it is sent as 49.
    const double share = done >= size ? 1.0 : static_cast<double>(done) / static_cast<double>(size);
    // Up to the next file's share, which the next file's own report gives.
    const int percent = static_cast<int>(100.0 * (index + share) / count);
    overall(percent < static_cast<int>(100.0 * (index + 1) / count) ? percent : percent - 1);
    ui_->fileProgress(nullptr, nullptr, 0, 0);
}

bool CopyProgress::whileAnswering(const std::function<bool()>& work) {
    std::future<bool> result;
    try {
        result = std::async(std::launch::async, work);
    } catch (const std::exception&) {
        // `std::async` throws `std::system_error` when no thread can be started. The work then
        // runs on this thread and the window gets no pumps meanwhile.
        return work();
    }
    while (result.wait_for(kInterval) != std::future_status::ready)
        ui_->fileProgress(nullptr, nullptr, 0, 0);
    return result.get();
}
