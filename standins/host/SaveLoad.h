#pragma once
// Chunked scene data.
//
// A chunk is a 16-bit id and a 32-bit length (of the whole chunk, its 6-byte header included),
// followed by its content: either raw bytes or further chunks, as the reader chooses. Objects
// write their chunks with BeginChunk / Write / EndChunk and read them back with OpenChunk /
// Read / CloseChunk; a reader skips chunks it does not know by closing them unread. Lengths are
// checked against the enclosing chunk before anything is read, so a cut or corrupt file gives
// IO_ERROR, never a read past its end.
//
// References between objects are written as handles: ISave hands out a handle per target and
// ILoad resolves handles through a table its caller provides. Post-load callbacks registered
// during a load run, in the order of their priority and then of registration, at FinishLoad.
#include <cstddef>
#include <string>
#include <vector>

#include "standins/host/WinTypes.h"

class ReferenceTarget;

enum IOResult : int {
    IO_OK = 0,
    IO_END = 1,
    IO_ERROR = 2,
};

class ISave {
public:
    void BeginChunk(USHORT id);
    // Closes the innermost chunk; IO_ERROR without an open chunk.
    IOResult EndChunk();
    // Appends nbytes; IO_ERROR (and a short count in *nwrit) when the write limit is reached.
    IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit);
    // A text with its terminating NUL.
    IOResult WriteCString(const char* s);

    // The handle of a referenced target (registered on first use); -1 for none.
    int GetRefID(ReferenceTarget* t);
    const std::vector<ReferenceTarget*>& RefTable() const { return refs_; }

    // The bytes written so far (complete once every chunk is closed).
    const std::string& Bytes() const { return bytes_; }
    int OpenChunks() const { return int(open_.size()); }

    // Lets writes fail once the data would exceed `limit` bytes (for tests of write errors).
    void SetWriteLimit(size_t limit) { limit_ = limit; }

private:
    std::string bytes_;
    std::vector<size_t> open_;
    std::vector<ReferenceTarget*> refs_;
    size_t limit_ = static_cast<size_t>(-1);
};

class ILoad;

class PostLoadCallback {
public:
    virtual ~PostLoadCallback() = default;
    virtual void proc(ILoad* iload) = 0;
    // Lower runs first.
    virtual int Priority() { return 5; }
};

class ILoad {
public:
    explicit ILoad(std::string bytes);

    // Opens the next chunk inside the current one (or at the top level): IO_OK, IO_END when
    // none is left, IO_ERROR when its header is cut or its length does not fit.
    IOResult OpenChunk();
    // Id and content length (header excluded) of the innermost open chunk; 0 without one.
    USHORT CurChunkID() const;
    ULONG CurChunkLength() const;
    // Skips what is left of the innermost chunk; IO_ERROR without an open chunk.
    IOResult CloseChunk();
    // Reads from the innermost chunk; reading past its end reads what is left, reports the
    // count in *nread and answers IO_ERROR.
    IOResult Read(void* buf, ULONG nbytes, ULONG* nread);
    // A NUL-terminated text; IO_ERROR when the chunk ends before the NUL.
    IOResult ReadCString(std::string& s);

    // Handles of referenced targets, as written by ISave::GetRefID.
    void SetRefTable(std::vector<ReferenceTarget*> table) { refs_ = std::move(table); }
    // The target of a handle; none for -1 or a handle outside the table.
    ReferenceTarget* GetRefTarget(int handle) const;

    void RegisterPostLoadCallback(PostLoadCallback* cb);
    // Runs the registered callbacks once each.
    void FinishLoad();

private:
    struct Open {
        USHORT id;
        size_t begin, end;
    };
    size_t limit() const { return open_.empty() ? bytes_.size() : open_.back().end; }

    std::string bytes_;
    size_t pos_ = 0;
    std::vector<Open> open_;
    std::vector<ReferenceTarget*> refs_;
    std::vector<PostLoadCallback*> callbacks_;
};
