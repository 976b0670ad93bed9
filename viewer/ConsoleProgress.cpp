/*
 * Prints the progress of a long operation on one console line. begin writes the title, setProgress
 * rewrites the percentage after a carriage return, and end overwrites it with done and a newline,
 * then empties the title. The title is copied into a fixed buffer and cut to fit.
 */
#include "viewer/ConsoleProgress.h"

#include <cstring>

namespace lumascope {

ConsoleProgress::ConsoleProgress(const char* title, std::FILE* out) : out_(out) {
    title_[0] = '\0';
    setTitle(title);
}

void ConsoleProgress::setTotal(int total) {
    total_ = total;
}

int ConsoleProgress::getTotal() {
    return static_cast<int>(total_);
}

void ConsoleProgress::setProgress(int value) {
    if (total_ != 0) {
        // The figure is in hundredths of a percent: total 200 and value 3 give 150, printed as
        // 1.50. The line is rewritten only when this figure differs from the last value's, and a
        // total of 0 prints nothing.
        int64_t shown = int64_t(value) * 10000 / total_;
        if (shown != current_ * 10000 / total_) {
            std::fprintf(out_, "\r%s...%.2f", title_, static_cast<double>(shown) / 100);
            std::fflush(out_);
        }
    }
    current_ = value;
}

int ConsoleProgress::getProgress() {
    return static_cast<int>(current_);
}

void ConsoleProgress::setTitle(const char* title) {
    if (!title)
        title = "";
    std::size_t n = std::strlen(title);
    if (n > kTitleCapacity - 1)
        n = kTitleCapacity - 1;
    std::memcpy(title_, title, n);
    title_[n] = '\0';
}

void ConsoleProgress::begin() {
    std::fprintf(out_, "%s...", title_);
    std::fflush(out_);
    current_ = 0;
}

void ConsoleProgress::end() {
    std::fprintf(out_, "\r%s...done      \n", title_);
    std::fflush(out_);
    title_[0] = '\0';
}

} // namespace lumascope
