/*
 * Formats each message into a stack buffer outside the lock, then takes the mutex only to append
 * it; lines() copies the list and size() counts it under the same mutex.
 */
#include "standins/quon/RenderLog.h"

#include <cstdarg>
#include <cstdio>

namespace QUtils {

void RenderLog::message(const char* format, ...) {
    char text[kLineCapacity];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A formatting error stores an empty line rather than whatever the buffer held.
    if (n < 0)
        text[0] = '\0';
    std::lock_guard<std::mutex> guard(lock_);
    lines_.emplace_back(text);
}

std::vector<std::string> RenderLog::lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

size_t RenderLog::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_.size();
}

void RenderLog::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
}

} // namespace QUtils
