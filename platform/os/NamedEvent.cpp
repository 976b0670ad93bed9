#include "platform/os/NamedEvent.h"

#include "platform/os/LastError.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

sem_t* asSem(void* handle) {
    return static_cast<sem_t*>(handle);
}

// What the system keeps a named semaphore in: a file of the shared memory folder.
std::string semaphoreFile(const std::string& systemName) {
    return "/dev/shm/sem." + systemName.substr(1);
}

// Whether the semaphore of this name is this user's own: made by this user, and no one else
// may post it. The shared memory folder is sticky, so what is this user's stays so.
bool isOwnSemaphore(const std::string& systemName) {
    struct stat st {};
    return ::lstat(semaphoreFile(systemName).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// How often a name another user holds is taken back before the create gives up: each try
// removes the other user's semaphore and makes this user's, which another user can only keep
// from happening by making the name again in between.
constexpr int kReplaceTries = 16;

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
    sem_t* sem = SEM_FAILED;
    bool created = false;
    for (int tries = 0; sem == SEM_FAILED && tries < kReplaceTries; ++tries) {
        sem = ::sem_open(sys.c_str(), O_CREAT | O_EXCL, 0600, 0);
        created = sem != SEM_FAILED;
        if (created || errno != EEXIST)
            break;
        // An event of this user's own is shared; one another user made (or may post) would
        // let that user signal this one's waits: it is removed and made anew.
        if (isOwnSemaphore(sys)) {
            sem = ::sem_open(sys.c_str(), 0);
            if (sem != SEM_FAILED || errno != ENOENT)
                break;
        } else if (::sem_unlink(sys.c_str()) != 0 && errno != ENOENT) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    if (sem == SEM_FAILED) {
        if (errno == EEXIST)
            setLastError(ERROR_ACCESS_DENIED);
        else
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
    // Another user's event under the name is not this user's to signal.
    if (!isOwnSemaphore(sys)) {
        setLastError(::access(semaphoreFile(sys).c_str(), F_OK) == 0 ? ERROR_ACCESS_DENIED
                                                                     : ERROR_FILE_NOT_FOUND);
        return false;
    }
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
