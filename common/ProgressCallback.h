#pragma once
// Progress and message reporting for long operations. Implementations provide the progress
// operations and, to see messages, the log sink; the message operations format into 512 bytes
// (at most 511 characters) and pass the text to log(0, level, "%s", text).
//
// The operations named unusedNN keep the interface's layout; nothing in the system calls them.
#include "common/ErrorMsg.h"

class ProgressCallback {
public:
    enum : int { kMessageCapacity = 512 };

    virtual int unused00() { return 1; }
    virtual int unused01() { return 1; }
    virtual void setTotal(int total) = 0;
    virtual int getTotal() = 0;
    virtual void setProgress(int value) = 0;
    virtual int getProgress() = 0;
    virtual void unused06(int) {}
    virtual void setTitle(const char* title) = 0;
    virtual int unused08() { return 0; }
    virtual int unused09() { return 0; }
    virtual void unused10(int) {}
    virtual int unused11() { return 0; }
    virtual void unused12() {}
    virtual int unused13() { return 0; }
    virtual void unused14(int) {}
    virtual ProgressCallback* unused15(int) { return this; }
    // The sink of every message; the first argument is always 0. This body drops the message.
    virtual void log(int zero, int level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    virtual void unused17() {}
    virtual void unused18() {}
    virtual void unused19() {}
    virtual void unused20() {}
    virtual void unused21() {}
    virtual void unused22(int, int) {}
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void unused25(int) {}
    virtual void unused26() {}
    virtual void messageAt39999(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void messageAt19999(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Logs the chain's text form (at most 511 characters) at level 0.
    virtual void printErrors(ErrorMessageChain* chain);
    virtual void messageAt9999(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void messageAt20000(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void unused32() {}

    virtual ~ProgressCallback() = default;
};
