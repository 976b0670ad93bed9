#pragma once
// Starting programs and opening documents. Programs are started directly with posix_spawn,
// never through a shell, so no text of a command line is ever interpreted as shell syntax.
// The started process runs beside the caller; it is not waited for unless the caller asks.
//
// Program paths may use '\' as the separator (turned into '/' at the system call); a program
// named without any separator is looked up in PATH. Arguments are passed as they are.
// Failures answer false and set the thread's last error (platform/os/LastError.h).
#include <cstdint>
#include <string>
#include <vector>

namespace os {

using ProcessId = int;

// Registers what runs around a fork of this process: `prepare` before it, `parent` after it in
// the parent, `child` after it in the child (any may be null). False when it cannot be registered.
bool whenForking(void (*prepare)(), void (*parent)(), void (*child)());

// Starts argv[0] with the arguments argv[1...]; the working directory is currentDirectory when
// given, else the caller's. *id (when given) receives the new process's id. False when argv is
// empty, the program cannot be found or run, or the directory does not exist.
bool startProgram(const std::vector<std::string>& argv, const char* currentDirectory,
                  ProcessId* id);

// Opens the program at `path` (an absolute path) for running, once, only when no other user can
// have put it there: every folder from the root down to it (as the path resolves now) belongs
// to this user or to root, and no one else may write it unless it is sticky; the program is a
// regular, executable file of this user's or root's that no one else may write. The descriptor
// (close-on-exec), or -1 with the reason in *why.
int openTrustedProgram(const char* path, std::string* why);
// As startProgram, only for a program openTrustedProgram accepts, and the very file it checked
// is what runs (argv[0] is the name the program is given). False with the reason in *why.
bool startTrustedProgram(const std::vector<std::string>& argv, const char* currentDirectory,
                         ProcessId* id, std::string* why);

// Starts the program of a Windows-style command line (split by platform/os/CommandLine.h).
bool startProcess(const char* commandLine, const char* currentDirectory, ProcessId* id);

// Starts the program at `path`, taken as it is (never split, whatever quotes or blanks it
// holds), with the arguments of a command-line text (split as platform/os/CommandLine.h splits
// the arguments behind a program; null or blank: none). A program named by a path runs only
// when startTrustedProgram allows it (no other user could have put it there); a bare name is
// looked up in PATH. False with the reason in *why (when given).
bool startProgramWithArguments(const char* path, const char* arguments,
                               const char* currentDirectory, ProcessId* id,
                               std::string* why = nullptr);

// Opens a document with its associated application: the document opener's argument vector
// followed by the document's path.
bool openDocument(const char* path, ProcessId* id);

// The document opener: the program and leading arguments that a document's path is appended
// to. {"xdg-open"} until set.
void setDocumentOpener(const std::vector<std::string>& opener);
std::vector<std::string> documentOpener();

// Waits at most timeoutMilliseconds for a process started here to end: true with its exit code
// (128 + the signal number when a signal ended it), false when it is still running after the
// time or is not a child of this process.
bool waitForProcess(ProcessId id, uint32_t timeoutMilliseconds, int* exitCode);

} // namespace os
