/*
 * Scripts message boxes with a mutex-guarded queue of answers, one taken for each box. Every box
 * is appended to a record together with the answer it got. Answer fills the queue, and Clear
 * empties both the queue and the record.
 */
#include "standins/host/MessageBox.h"

#include <deque>
#include <mutex>

namespace {
std::mutex mutex;
std::deque<int> answers;
std::vector<ShownMessageBox> shown;
} // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    std::lock_guard<std::mutex> lock(mutex);
    int answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    } else {
        // Only the button-type bits pick the default; icon and other bits are ignored.
        UINT kind = type & MB_TYPEMASK;
        answer = (kind == MB_YESNO || kind == MB_YESNOCANCEL) ? IDYES : IDOK;
    }
    // A null text or caption is recorded as an empty string.
    shown.push_back({owner, text ? text : "", caption ? caption : "", type, answer});
    return answer;
}

namespace MessageBoxScript {
void Answer(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    answers.push_back(id);
}
const std::vector<ShownMessageBox>& Shown() {
    return shown;
}
void Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    answers.clear();
    shown.clear();
}
} // namespace MessageBoxScript
