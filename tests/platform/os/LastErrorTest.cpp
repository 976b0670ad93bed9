/*
 * Checks that errno values translate to fixed numeric error codes, that several errno values can
 * share one code, that an errno outside the table falls to ERROR_GEN_FAILURE, and that the last
 * error is kept separately for each thread.
 */
#include "platform/os/LastError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

using namespace os;

TEST(LastError, ErrnoMapping) {
    struct Case {
        int errnoValue;
        uint32_t code;
    };
    const Case cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, 2},
        {ENOTDIR, 3},
        {EACCES, 5},
        {EPERM, 5},
        {EISDIR, 5},
        {EROFS, 5},
        {EBADF, 6},
        {EEXIST, 183},
        {ENOSPC, 112},
        {EDQUOT, 112},
        {ENAMETOOLONG, 206},
        {EMFILE, 4},
        {ENOMEM, 8},
        {EINVAL, 87},
        {ENOTEMPTY, 145},
        {EPIPE, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errnoValue);
        EXPECT_EQ(errorFromErrno(c.errnoValue), c.code);
    }
    // setLastErrorFromErrno reads the current errno, stores its translation as the last error and
    // also returns it, so both checks see 112.
    errno = ENOSPC;
    EXPECT_EQ(setLastErrorFromErrno(), 112u);
    EXPECT_EQ(getLastError(), 112u);
}

TEST(LastError, IsPerThread) {
    setLastError(80);
    uint32_t seenByOther = 1;
    std::thread other([&] {
        seenByOther = getLastError();
        setLastError(206);
    });
    other.join();
    // The new thread starts with 0 rather than the 80 set here, and its own 206 never reaches this
    // thread.
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(getLastError(), 80u);
}
