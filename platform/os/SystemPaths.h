#pragma once
// The places and names the system hands a program: its temporary folder, temporary file names,
// the program's own file and its command line. Failures answer 0 (or false) and set the
// thread's last error.
#include <cstdint>
#include <string>

namespace os {

// The temporary folder ($TMPDIR when set and not empty, else "/tmp") with a trailing '/',
// copied into buffer (size bytes, NUL-terminated): its length, or 0 with
// ERROR_FILENAME_EXCED_RANGE when it does not fit.
uint32_t getTempPath(uint32_t size, char* buffer);

// A temporary file name in folder: the folder, a separator when it has none, the first three
// characters of prefix, `unique` in upper-case hexadecimal and ".TMP". With unique 0 a number
// is chosen so that no file of that name exists, and the file is created; otherwise no file is
// created. `out` needs at least 260 bytes. The unique number used, 0 on failure (a name of 260
// characters or more).
uint32_t getTempFileName(const char* folder, const char* prefix, uint32_t unique, char* out);

// The path of the running program's file into buffer: its length, or 0 when it cannot be read
// or does not fit size - 1 characters (the buffer then holds nothing).
uint32_t getModuleFileName(char* buffer, uint32_t size);

// The process's command line as one text: the arguments joined by blanks, each one that is
// empty or holds a blank, a tab or a double quote enclosed in double quotes, a double quote in
// it preceded by the escape byte 0xAC (the installer's option reader removes it). Read once.
const char* getCommandLine();

// The same quoting of one argument vector (exposed for tests).
std::string joinCommandLine(int argc, const char* const* argv);

} // namespace os
