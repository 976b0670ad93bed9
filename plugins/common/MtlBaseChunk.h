#pragma once
// The host base part of a map's or material's scene data: its name (a C string) and its
// G-buffer id (32-bit little-endian), kept in one chunk of the object's own chunks.
#include "standins/host/MtlBase.h"
#include "standins/host/SaveLoad.h"

// Writes the chunk `id` holding the name and the G-buffer id.
IOResult saveMtlBaseChunk(ISave* isave, MtlBase& mtl, USHORT id);
// Reads the open chunk's name and G-buffer id into mtl; an error (mtl unchanged) when the chunk
// is cut short.
IOResult loadMtlBaseChunk(ILoad* iload, MtlBase& mtl);
