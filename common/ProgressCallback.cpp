/*
 * Default bodies of the message operations: each formats its arguments into a 512-byte stack
 * buffer and hands the text to log at a fixed level.
 */
#include "common/ProgressCallback.h"

#include <cstdio>

void ProgressCallback::log(int, int, const char*, ...) {}

namespace {

void formatInto(char (&buffer)[ProgressCallback::kMessageCapacity], const char* format,
                va_list args) {
    // A null format thus logs an empty message; vsnprintf cuts longer text at 511 characters.
    buffer[0] = '\0';
    if (format)
        std::vsnprintf(buffer, sizeof buffer, format, args);
}

} // namespace

// Passing the formatted text through "%s" keeps percent signs in it from being read as conversions
// by log.
#define QK_MESSAGE_AT(name, level)                                                                 \
    void ProgressCallback::name(const char* format, ...) {                                         \
        char buffer[kMessageCapacity];                                                             \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        formatInto(buffer, format, args);                                                          \
        va_end(args);                                                                              \
        log(0, level, "%s", buffer);                                                               \
    }

QK_MESSAGE_AT(messageAt39999, 39999)
QK_MESSAGE_AT(messageAt19999, 19999)
QK_MESSAGE_AT(messageAt9999, 9999)
QK_MESSAGE_AT(messageAt20000, 20000)

#undef QK_MESSAGE_AT

void ProgressCallback::printErrors(ErrorMessageChain* chain) {
    char buffer[kMessageCapacity];
    // Without a chain, the text of an empty, default-made chain is logged.
    if (chain)
        chain->toText(buffer, sizeof buffer);
    else
        ErrorMessageChain().toText(buffer, sizeof buffer);
    log(0, 0, "%s", buffer);
}
