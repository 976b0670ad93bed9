#pragma once
// Runs a probe as an ordinary user: directly when the test does not run as root, otherwise in a
// child process that gives up root for the user "nobody" (uid and gid 65534) first, since root
// may read and write whatever it likes and would hide faults of permission. The probe answers 0
// when it found what it expected, else a number naming what went wrong.
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace qktest {

enum : int { kCannotBecomeOrdinary = 77, kProbeDidNotEnd = 78 };

inline int runAsOrdinaryUser(const std::function<int()>& probe) {
    if (::geteuid() != 0)
        return probe();
    const pid_t child = ::fork();
    if (child < 0)
        return kCannotBecomeOrdinary;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(kCannotBecomeOrdinary);
        ::_exit(probe());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return kProbeDidNotEnd;
    return WEXITSTATUS(status);
}

} // namespace qktest
