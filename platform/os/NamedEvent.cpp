#include "platform/os/NamedEvent.h"

#include "platform/os/LastError.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>

namespace os {

namespace {

sem_t* asSem(void* handle) {
    return static_cast<sem_t*>(handle);
}

} // namespace

NamedEvent::~NamedEvent() {
    close();
}

std::string NamedEvent::systemName(const char* name) {
    const char* prefix = std::getenv("QK_EVENT_PREFIX");
    std::string text = "/";
    if (prefix != nullptr)
        text += prefix;
    for (const char* p = name ? name : ""; *p; ++p)
        text += *p == '/' ? '_' : *p; // a name holds no further '/'
    return text;
}

std::string NamedEvent::nameProblem(const char* name) {
    const char* prefix = std::getenv("QK_EVENT_PREFIX");
    const std::string text = prefix != nullptr ? prefix : "";
    if (text.find('/') != std::string::npos)
        return "the event prefix QK_EVENT_PREFIX=\"" + text +
               "\" holds '/', which no event name "
               "can hold";
    if (systemName(name).size() - 1 > kMaxNameLength)
        return "the event prefix QK_EVENT_PREFIX is too long: with the event name \"" +
               std::string(name ? name : "") + "\" it passes the " +
               std::to_string(kMaxNameLength) + " characters an event name can have";
    return {};
}

bool NamedEvent::create(const char* name) {
    close();
    const std::string sys = systemName(name);
    sem_t* sem = ::sem_open(sys.c_str(), O_CREAT | O_EXCL, 0600, 0);
    bool created = sem != SEM_FAILED;
    if (!created && errno == EEXIST)
        sem = ::sem_open(sys.c_str(), 0);
    if (sem == SEM_FAILED) {
        setLastErrorFromErrno();
        return false;
    }
    // A name left by a process that ended without closing it may still hold a signal; a waiter
    // that creates the event waits for a signal given from now on.
    while (::sem_trywait(sem) == 0) {
    }
    handle_ = sem;
    systemName_ = sys;
    created_ = created;
    return true;
}

bool NamedEvent::open(const char* name) {
    close();
    const std::string sys = systemName(name);
    sem_t* sem = ::sem_open(sys.c_str(), 0);
    if (sem == SEM_FAILED) {
        setLastErrorFromErrno();
        return false;
    }
    handle_ = sem;
    systemName_ = sys;
    created_ = false;
    return true;
}

void NamedEvent::close() {
    if (handle_ == nullptr)
        return;
    ::sem_close(asSem(handle_));
    if (created_)
        ::sem_unlink(systemName_.c_str());
    handle_ = nullptr;
    created_ = false;
    systemName_.clear();
}

bool NamedEvent::set() {
    if (handle_ == nullptr) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    int value = 0;
    if (::sem_getvalue(asSem(handle_), &value) == 0 && value > 0)
        return true; // already signalled
    if (::sem_post(asSem(handle_)) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool NamedEvent::wait(uint32_t timeoutMilliseconds) {
    if (handle_ == nullptr) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // The monotonic clock: setting the wall clock neither ends nor stretches the wait.
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMilliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(timeoutMilliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (::sem_clockwait(asSem(handle_), CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void signalNamedEvent(const char* name) {
    NamedEvent event;
    if (event.open(name))
        event.set();
}

} // namespace os
