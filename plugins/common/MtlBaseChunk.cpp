/*
 * Writes and reads a material base's name and G-buffer id as one chunk, the name first and then
 * the 32-bit id, read back in the same order.
 */
#include "plugins/common/MtlBaseChunk.h"

#include <cstdint>
#include <string>

IOResult saveMtlBaseChunk(ISave* isave, MtlBase& mtl, USHORT id) {
    ULONG written = 0;
    isave->BeginChunk(id);
    const int32_t gbuf = mtl.GetGBufID();
    IOResult res = isave->WriteCString(mtl.GetName().c_str());
    // The id is written only if the name was. The chunk is closed either way so the save stream
    // stays balanced.
    if (res == IO_OK)
        res = isave->Write(&gbuf, sizeof gbuf, &written);
    isave->EndChunk();
    return res;
}

IOResult loadMtlBaseChunk(ILoad* iload, MtlBase& mtl) {
    std::string name;
    int32_t gbuf = 0;
    ULONG read = 0;
    IOResult res = iload->ReadCString(name);
    if (res == IO_OK)
        res = iload->Read(&gbuf, sizeof gbuf, &read);
    // A short read of the id counts as an error even when Read itself succeeds.
    if (res == IO_OK && read != sizeof gbuf)
        res = IO_ERROR;
    // Nothing is applied to mtl until both values are read.
    if (res != IO_OK)
        return res;
    mtl.SetName(TSTR(name.c_str()));
    mtl.SetGBufID(gbuf);
    return IO_OK;
}
