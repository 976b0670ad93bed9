#pragma once
// The installer's text logs. A Logger formats one line per logLine call and hands the pieces to
// its sink in three writes: the prefix, the message, then CR LF. The prefix holds, by flag, a
// running line number ("%4i:  ") and a local time stamp ("[%i/%s/%i|%02i:%02i:%02i]" and four
// spaces). The debug log carries both; the action log clears both flags.
//
// FileLogger writes to a file through a PFileStream; without a file it formats and drops its
// lines, so callers log unconditionally. Logging never fails and never stops the caller.
#include "common/PFileStream.h"

#include <cstdarg>
#include <memory>

// A local time as the stamp shows it.
struct LogTime {
    int year;  // four digits
    int month; // 1 to 12
    int day;   // of the month
    int hour;  // 0 to 23
    int minute;
    int second;
};

// Reads the current local time; false when it cannot be had (the stamp is then left out).
using LogClock = bool (*)(LogTime& out);

// The system's local time.
bool systemLogClock(LogTime& out);

class Logger {
public:
    enum : unsigned {
        kShowCounter = 1u, // the line number in front of each line
        kShowTime = 2u,    // the time stamp in front of each line
    };
    enum : int { kMessageLimit = 1023 }; // characters of a message; longer ones are cut

    Logger() = default;
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Attaches a file; the abstract logger answers -1.
    virtual int open(const char* fileName, int append);
    // Detaches the file; the abstract logger answers -1.
    virtual int close();
    // Does nothing.
    virtual void flush();
    // Passes bytes to the sink as they are.
    virtual void write(const char* text, int length) = 0;

    // Formats and writes one line (not virtual). The counter counts calls, not lines.
    void logLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logLineV(const char* format, va_list args);

    unsigned flags() const { return flags_; }
    void setFlags(unsigned flags) { flags_ = flags; }
    int lineCounter() const { return counter_; }
    // The clock read for the stamp; tests inject a fixed one.
    void setClock(LogClock clock) { clock_ = clock; }

private:
    int counter_ = 0;
    unsigned flags_ = kShowCounter | kShowTime;
    LogClock clock_ = systemLogClock;
};

// The file logger: the debug log and the action log.
class FileLogger : public Logger {
public:
    FileLogger() = default;
    // Frees the sink (closing a file still attached).
    ~FileLogger() override;

    // Makes a new file stream the sink and creates the file on it: append 1 opens or creates it
    // and writes at the end, any other value creates or empties it. Answers the stream's result;
    // a file that cannot be created leaves a sink that writes nothing. A sink already attached
    // is closed first.
    int open(const char* fileName, int append) override;
    // Closes and frees the sink; always -1 (callers ignore it).
    int close() override;
    // Writes straight through the stream; without a sink nothing happens; errors are ignored.
    void write(const char* text, int length) override;

    bool hasSink() const { return sink_ != nullptr; }

private:
    std::unique_ptr<PFileStream> sink_;
};
