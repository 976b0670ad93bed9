/*
 * Formats log lines and sends them to a sink. logLineV renders the message, clamps it to
 * kMessageLimit and builds a prefix from the counter and clock as the flags select. It then makes
 * three virtual write calls. FileLogger's sink is a PFileStream that is recreated on each open and
 * dropped on close. Writes made while no stream is open are discarded.
 */
#include "installer/engine/Logger.h"

#include <cstdio>
#include <ctime>

namespace {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Appends printf-style text to buf (capacity `size`, `used` bytes so far), keeping the NUL.
void appendFormat(char* buf, int size, int& used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void appendFormat(char* buf, int size, int& used, const char* format, ...) {
    // When only the NUL fits (used == size - 1), nothing more is appended.
    if (used >= size - 1)
        return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf + used, static_cast<size_t>(size - used), format, args);
    va_end(args);
    // vsnprintf reports the untruncated length, so on overflow used is pinned to size - 1. For
    // example, with size 1024, used 1020 and n 10, used becomes 1023.
    if (n > 0)
        used = (n < size - used) ? used + n : size - 1;
}

} // namespace

bool systemLogClock(LogTime& out) {
    std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (local == nullptr)
        return false;
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted into LogTime's ranges.
    out = {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
           local->tm_hour,        local->tm_min,     local->tm_sec};
    return true;
}

Logger::~Logger() = default;

int Logger::open(const char*, int) {
    return -1;
}

int Logger::close() {
    return -1;
}

void Logger::flush() {}

void Logger::logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logLineV(format, args);
    va_end(args);
}

void Logger::logLineV(const char* format, va_list args) {
    char message[kMessageLimit + 1];
    // The return value can exceed the buffer, so length is clamped to what was actually stored. A
    // negative (encoding error) return yields an empty message.
    int length = std::vsnprintf(message, sizeof message, format, args);
    if (length < 0) {
        length = 0;
        message[0] = '\0';
    } else if (length > kMessageLimit) {
        length = kMessageLimit;
    }

    char prefix[1024];
    int used = 0;
    prefix[0] = '\0';
    if (flags_ & kShowCounter) {
        appendFormat(prefix, sizeof prefix, used, "%4i:  ", counter_);
        // Incrementing through unsigned avoids signed overflow when the counter passes INT_MAX.
        counter_ = static_cast<int>(static_cast<unsigned>(counter_) + 1u);
    }
    if (flags_ & kShowTime) {
        LogTime t{};
        // The month check keeps the kMonthNames index in range. On clock failure the stamp is
        // skipped, but the four spaces are still written.
        if (clock_ != nullptr && clock_(t) && t.month >= 1 && t.month <= 12) {
            appendFormat(prefix, sizeof prefix, used, "[%i/%s/%i|%02i:%02i:%02i]", t.year,
                         kMonthNames[t.month - 1], t.day, t.hour, t.minute, t.second);
        }
        appendFormat(prefix, sizeof prefix, used, "    ");
    }

    write(prefix, used);
    write(message, length);
    write("\r\n", 2);
}

FileLogger::~FileLogger() = default;

int FileLogger::open(const char* fileName, int append) {
    if (sink_)
        close();
    // The stream is kept even if create fails, and write's isOpen check then drops every line.
    sink_ = std::make_unique<PFileStream>();
    return sink_->create(fileName, append);
}

int FileLogger::close() {
    if (sink_) {
        if (sink_->isOpen())
            sink_->close();
        sink_.reset();
    }
    return -1;
}

void FileLogger::write(const char* text, int length) {
    if (!sink_ || length <= 0 || !sink_->isOpen())
        return;
    int done = 0;
    // The byte count written is ignored, so short writes are neither retried nor reported.
    sink_->write(text, length, &done);
}
