/*
 * Spawns a child with posix_spawnp, with stdin from /dev/null and stdout and stderr sent to
 * stdout.txt and stderr.txt in a capture directory; wait then polls it until it ends or the time
 * limit passes and reads both files back into a ProcessResult. The child's environment is a copy
 * of this process's except DISPLAY, which is dropped unless withDisplay is set and replaced when
 * display is given. ChildProcess kills and reaps a child that was never waited for, and runProcess
 * bundles construction and wait.
 */
#pragma once
// Runs a program (a path, or a name looked up in PATH) as a child process with its standard output
// and error captured in files, and waits for it with a time limit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

extern char** environ;

namespace lumascope::test {

struct ProcessResult {
    // Also -1 when the process never started or ended by a signal.
    int exitCode = -1; // -1: did not end by itself (killed after the time limit)
    std::string out;
    std::string err;
};

struct ProcessOptions {
    bool withDisplay = false; // keep DISPLAY from this process's environment
    std::string display;      // when set: DISPLAY for the child
    int timeoutMs = 60000;
};

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& captureDir, const ProcessOptions& options)
        : outPath_(captureDir + "/stdout.txt"), errPath_(captureDir + "/stderr.txt") {
        // argStore owns the strings the argv pointers point into, so it must outlive the spawn
        // call; envStore does the same for envp.
        std::vector<std::string> argStore{program};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) {
            // For example, withDisplay false and display ":5": the inherited DISPLAY is skipped
            // and DISPLAY=:5 is appended below.
            if (!options.withDisplay && std::strncmp(*e, "DISPLAY=", 8) == 0)
                continue;
            if (!options.display.empty() && std::strncmp(*e, "DISPLAY=", 8) == 0)
                continue;
            envStore.emplace_back(*e);
        }
        if (!options.display.empty())
            envStore.push_back("DISPLAY=" + options.display);
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // A child that reads stdin sees end of file at once; O_TRUNC empties capture files left by
        // an earlier run in the same directory.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawnp looks a bare name up in PATH; on failure pid_ is -1, started() is false and
        // wait returns exitCode -1 with empty output.
        if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Kills and reaps a child still running, so it does not outlive the object.
    ~ChildProcess() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits for the end; -1 after the time limit (the child is then killed).
    ProcessResult wait(int timeoutMs) {
        ProcessResult r;
        if (pid_ <= 0)
            return r;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        for (;;) {
            // With WNOHANG waitpid returns 0 while the child runs, so the loop polls every 10 ms.
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                ended_ = true;
                // Only a normal exit gives its status; death by a signal leaves -1.
                r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                // Past the deadline the child is killed and reaped; exitCode stays -1, and
                // whatever it wrote before is still read back.
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                ended_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The files are read only after the child has ended, so they hold all of its output.
        r.out = qktest::readFile(outPath_);
        r.err = qktest::readFile(errPath_);
        return r;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string outPath_;
    std::string errPath_;
};

inline ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& captureDir, const ProcessOptions& options = {}) {
    ChildProcess child(program, args, captureDir, options);
    return child.wait(options.timeoutMs);
}

} // namespace lumascope::test
