#pragma once
// Named auto-reset events shared between processes, as POSIX named semaphores. The system name
// of an event is "/" + the prefix from the environment variable QK_EVENT_PREFIX (read at every
// call, so parallel tests keep their events apart) + the event's name.
//
// An event is signalled at most once at a time (setting a signalled event changes nothing); a
// wait that succeeds takes the signal, so one waiter wakes for each set. The process that
// created an event removes its name when it closes it, so the event exists only while its
// creator holds it; processes that opened it keep their handle until they close it.
#include <cstdint>
#include <string>

namespace os {

class NamedEvent {
public:
    NamedEvent() = default;
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    // Creates the event, or opens it when it exists; either way it is not signalled afterwards
    // (a signal left over from an earlier run is taken). Events are the user's own: one that
    // another user made under the name, or that others may signal, is removed and made anew;
    // false (ERROR_ACCESS_DENIED) when it cannot be. False on other failures.
    bool create(const char* name);
    // Opens an existing event of this user's; false with ERROR_FILE_NOT_FOUND when no process
    // created it, ERROR_ACCESS_DENIED when another user's holds the name.
    bool open(const char* name);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // Signals the event.
    bool set();
    // Waits at most timeoutMilliseconds, measured on the monotonic clock, for the signal: true
    // when it came (and was taken).
    bool wait(uint32_t timeoutMilliseconds);

    // The system name for an event name.
    static std::string systemName(const char* name);
    // Why no event of this name can be had under the prefix QK_EVENT_PREFIX gives: the prefix
    // holds '/', or prefix and name are longer than the system's limit (kMaxNameLength); empty
    // when it can. A program checks its events' names once at start, so that a prefix it cannot
    // use is refused with a message rather than failing every event later.
    static std::string nameProblem(const char* name);
    // The most characters of prefix and name together (the system's name limit less its own
    // prefix for semaphores).
    static constexpr size_t kMaxNameLength = 251;

private:
    void* handle_ = nullptr; // sem_t*
    std::string systemName_;
    bool created_ = false;
};

// Opens the named event and signals it when it exists; nothing happens when it does not.
void signalNamedEvent(const char* name);

} // namespace os
