/*
 * Starts a program with posix_spawn and file actions that set its standard streams and working
 * folder. It then polls for the program's end until a deadline and kills it if the deadline
 * passes. runChild maps a failed start to -1000 and otherwise returns waitChild's answer.
 */
#include "ChildRun.h"

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace qktest {

pid_t spawnChild(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::string& out, const std::string& err) {
    if (argv.empty())
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads end of file at once, so a child that reads input cannot wait forever.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in order, so fd 1 is already open on `out` when it is duplicated onto 2.
    if (err.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    // The chdir comes after the opens, so relative `out` and `err` paths resolve against this
    // process's folder, not `cwd`.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so args[0] must be a path.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int waitChild(pid_t child, int seconds) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // A status of 255 comes back as -1 through the int8_t cast.
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? static_cast<int8_t>(WEXITSTATUS(status)) : -1001;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The blocking waitpid after the kill reaps the child, so no zombie remains.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1002;
}

int runChild(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out,
             const std::string& err, int seconds) {
    const pid_t child = spawnChild(argv, cwd, out, err);
    return child < 0 ? -1000 : waitChild(child, seconds);
}

} // namespace qktest
