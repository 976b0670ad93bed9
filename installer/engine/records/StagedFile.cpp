/*
 * Appends bytes from an installer stream to a staged file in chunks of at most 32 KiB.
 */
#include "installer/engine/records/StagedFile.h"

#include "common/PStream.h"

#include <cerrno>

bool StagedFile::copyFrom(PStream& source, uint64_t count) {
    char buffer[32768];
    while (count > 0) {
        const int want = count < sizeof buffer ? static_cast<int>(count) : int(sizeof buffer);
        int got = 0;
        // A short read fails too, with errno set to EIO.
        if (source.read(buffer, want, &got) != 0 || got != want) {
            errno = EIO;
            return fail("cannot read the saved content");
        }
        if (!write(buffer, static_cast<size_t>(got)))
            return false;
        count -= static_cast<uint64_t>(got);
    }
    return true;
}
