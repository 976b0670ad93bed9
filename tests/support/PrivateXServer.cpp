/*
 * Launches Xvfb as a child process, hands it the write end of a pipe as descriptor 3 for
 * "-displayfd 3", and reads the display number from that pipe before the constructor returns; the
 * destructor terminates and reaps the child.
 */
#include "PrivateXServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qktest {

PrivateXServer::PrivateXServer(const char* screen) {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end may itself be descriptor 3: close it before the write end takes 3.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3",   "-screen",  "0",
                          screen, "-nolisten",  "tcp", "-noreset", nullptr};
    // If spawning fails, pid_ is -1, so the reading loop is skipped and display_ stays empty.
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's copy of the write end lets read return end-of-file if the server exits,
    // instead of the loop waiting out the poll.
    close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Each byte gets its own wait of up to 20000 ms; a timeout, error, end-of-file or newline ends
    // reading, so "42\n" gives ":42".
    while (pid_ > 0 && poll(&p, 1, 20000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty())
        display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        // Waiting reaps the child so it does not linger after the test.
        waitpid(pid_, &status, 0);
    }
}

} // namespace qktest
