#pragma once
// Runs a program of the build as a child process: standard input from /dev/null, its output
// into files, its wait bounded so that a program that never ends fails the test instead of
// hanging it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qktest {

// Starts argv[0] (a path) in `cwd` with standard output into `out` and standard error into
// `err` (empty: into `out` as well). The child's id, or -1 when it could not be started.
pid_t spawnChild(const std::vector<std::string>& argv, const std::string& cwd,
                 const std::string& out, const std::string& err = "");

// Waits up to `seconds` for the child: its exit code as the program gave it (a signed byte, so
// `return -1` reads as -1); -1001 when it did not end normally; -1002 when it did not end in
// time (it is killed then).
int waitChild(pid_t child, int seconds = 60);

// spawnChild then waitChild; -1000 when the program could not be started.
int runChild(const std::vector<std::string>& argv, const std::string& cwd, const std::string& out,
             const std::string& err = "", int seconds = 60);

} // namespace qktest
