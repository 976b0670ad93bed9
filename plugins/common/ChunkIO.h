#pragma once
// Reading and writing a plug-in object's own chunks in a scene file. A reader walks the chunks
// of its level one by one and skips the ones it does not know; a value chunk holds one 32-bit
// little-endian integer (a version, a marker).
#include <cstdint>

#include "standins/host/SaveLoad.h"

// Opens each chunk of the current level in turn, hands its id to `read` and closes it, which
// skips what `read` left unread (all of an unknown chunk). IO_OK after the last chunk; IO_ERROR
// when a chunk's header cannot be read; otherwise the first error `read` answers, once its
// chunk is closed.
template <class Read> IOResult readChunks(ILoad* iload, Read&& read) {
    for (;;) {
        const IOResult open = iload->OpenChunk();
        if (open == IO_END)
            return IO_OK;
        if (open != IO_OK)
            return IO_ERROR;
        const IOResult res = read(iload->CurChunkID());
        iload->CloseChunk();
        if (res != IO_OK)
            return res;
    }
}

// The open chunk's 32-bit value; IO_ERROR, with v unchanged, when the chunk is cut short.
IOResult readInt32(ILoad* iload, int32_t& v);
// Writes chunk `id` holding v.
IOResult saveInt32Chunk(ISave* isave, USHORT id, int32_t v);
