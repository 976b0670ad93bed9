#pragma once
// Shared pieces of the fuzz entries: a private folder per process for the files an entry
// must write (nothing outside it is touched), a confinement of the process's writes to it, and
// a check that stops the run when an invariant of a reader does not hold.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qkfuzz {

// A folder made for this process (mkdtemp under $TMPDIR, mode 0700), removed at exit.
const std::string& runFolder();
// runFolder() + "/" + name
std::string file(const std::string& name);
// Writes the bytes to path whole, or aborts.
void writeFile(const std::string& path, const uint8_t* data, size_t size);
std::string readFile(const std::string& path);
// Aborts (a finding for the fuzzer) when ok is false.
void check(bool ok);
// From now on this process can make, change or remove files only inside runFolder() and the
// folder above the working folder (where libFuzzer keeps its corpus and crash files), whatever
// paths an input names; reading stays open. For entries that install or uninstall what an
// input describes. Applied once; false when the system cannot confine the process (the entry
// must then not write what the input names).
bool confineWrites();

} // namespace qkfuzz
