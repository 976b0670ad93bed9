/*
 * Reads and writes single 32-bit value chunks; a short or failed read is an error and leaves the
 * target unchanged.
 */
#include "plugins/common/ChunkIO.h"

IOResult readInt32(ILoad* iload, int32_t& v) {
    int32_t x = 0;
    ULONG read = 0;
    const IOResult res = iload->Read(&x, sizeof x, &read);
    if (res != IO_OK || read != sizeof x)
        return IO_ERROR;
    v = x;
    return IO_OK;
}

IOResult saveInt32Chunk(ISave* isave, USHORT id, int32_t v) {
    ULONG written = 0;
    isave->BeginChunk(id);
    const IOResult res = isave->Write(&v, sizeof v, &written);
    isave->EndChunk();
    return res;
}
