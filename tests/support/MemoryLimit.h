#pragma once
// Runs a piece of a test where memory runs out: in a child process whose address space is held
// to a limit, so that the system refuses an allocation as it would on a machine without more.
// Sanitizer builds reserve terabytes of address space for their shadow memory and cannot run
// under such a limit; tests skip there (memoryLimitsWork()).
#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace qktest {

// False in builds whose sanitizers cannot live under an address-space limit.
bool memoryLimitsWork();

// The address space this process holds now, in bytes.
size_t addressSpaceInUse();

// For the statement of EXPECT_EXIT (in the "threadsafe" style, so the child is a fresh run of
// the test binary whose heap holds nothing that earlier tests freed): limits the address space
// to `headroomBytes` beyond what the process holds now, takes every allocation of more than
// 256 KB from a fresh mapping, runs `body` and ends the process with its answer (0: all went as
// expected; the body prints what did not to standard error). A body that has not ended after
// `seconds` is ended by an alarm, which fails the test.
[[noreturn]] void exitUnderMemoryLimit(size_t headroomBytes, const std::function<int()>& body,
                                       unsigned seconds = 120);

// Runs `body` under a limit of `headroomBytes` more than the test holds when it starts it: the
// test passes when the body answers 0 within two minutes.
#define EXPECT_UNDER_MEMORY_LIMIT(headroomBytes, body)                                             \
    do {                                                                                           \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                            \
        EXPECT_EXIT(qktest::exitUnderMemoryLimit(headroomBytes, body), testing::ExitedWithCode(0), \
                    "");                                                                           \
    } while (0)

// A current-version map file at `path` that announces `records` samples of zeros, written as a
// sparse file: it takes almost no disk, but loading it needs 84 bytes a sample.
void writeSparseMapFile(const std::string& path, unsigned records);

} // namespace qktest
