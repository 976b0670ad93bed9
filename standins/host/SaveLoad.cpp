/*
 * Writes and reads nested chunks in one byte string. Each chunk starts with a 6-byte header: a
 * 2-byte id and a 4-byte length, both little-endian. ISave keeps a stack of open header offsets
 * and fills in each length when its chunk ends. ILoad walks the bytes with a cursor and a stack of
 * open chunk bounds, so every read stops at the innermost chunk's end, or at the buffer's end at
 * the top level. Reference handles are indexes into a target table, and FinishLoad runs post-load
 * callbacks by priority.
 */
#include "standins/host/SaveLoad.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kHeader = 6;

void putLE(std::string& s, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        s[at + i] = char((v >> (8 * i)) & 0xFF);
}

uint64_t getLE(const std::string& s, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint64_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}
} // namespace

// ---- ISave ----

void ISave::BeginChunk(USHORT id) {
    open_.push_back(bytes_.size());
    bytes_.append(kHeader, '\0');
    // The length field stays zero until EndChunk fills it in, so nesting works only if every
    // BeginChunk is matched by an EndChunk.
    putLE(bytes_, open_.back(), id, 2);
}

IOResult ISave::EndChunk() {
    if (open_.empty())
        return IO_ERROR;
    size_t start = open_.back();
    open_.pop_back();
    // The length counts the header too: a chunk with 10 content bytes records 16.
    size_t len = bytes_.size() - start;
    if (len > 0xFFFFFFFFu)
        return IO_ERROR;
    putLE(bytes_, start + 2, len, 4);
    return IO_OK;
}

IOResult ISave::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
    // Room left under the write limit; 0 when already at or past it, so the write appends nothing
    // and fails.
    size_t room = bytes_.size() < limit_ ? limit_ - bytes_.size() : 0;
    size_t n = std::min<size_t>(nbytes, room);
    bytes_.append(static_cast<const char*>(buf), n);
    if (nwrit)
        *nwrit = ULONG(n);
    return n == nbytes ? IO_OK : IO_ERROR;
}

IOResult ISave::WriteCString(const char* s) {
    ULONG n = 0;
    return Write(s ? s : "", ULONG(std::strlen(s ? s : "") + 1), &n);
}

int ISave::GetRefID(ReferenceTarget* t) {
    if (!t)
        return -1;
    // A target already seen keeps its first handle, so handles run densely from 0 in first-use
    // order.
    auto it = std::find(refs_.begin(), refs_.end(), t);
    if (it != refs_.end())
        return int(it - refs_.begin());
    refs_.push_back(t);
    return int(refs_.size() - 1);
}

// ---- ILoad ----

ILoad::ILoad(std::string bytes) : bytes_(std::move(bytes)) {}

IOResult ILoad::OpenChunk() {
    const size_t end = limit();
    if (pos_ >= end)
        return IO_END;
    if (end - pos_ < kHeader)
        return IO_ERROR;
    USHORT id = USHORT(getLE(bytes_, pos_, 2));
    size_t len = size_t(getLE(bytes_, pos_ + 2, 4));
    // A length shorter than a header, or one that runs past the enclosing limit, is refused, so a
    // nested chunk never extends beyond its parent.
    if (len < kHeader || len > end - pos_)
        return IO_ERROR;
    open_.push_back({id, pos_ + kHeader, pos_ + len});
    pos_ += kHeader;
    return IO_OK;
}

USHORT ILoad::CurChunkID() const {
    return open_.empty() ? 0 : open_.back().id;
}

ULONG ILoad::CurChunkLength() const {
    return open_.empty() ? 0 : ULONG(open_.back().end - open_.back().begin);
}

IOResult ILoad::CloseChunk() {
    if (open_.empty())
        return IO_ERROR;
    // Jumps to the chunk's end however much was read, which is how an unread chunk is skipped.
    pos_ = open_.back().end;
    open_.pop_back();
    return IO_OK;
}

IOResult ILoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
    const size_t end = limit();
    size_t n = pos_ < end ? std::min<size_t>(nbytes, end - pos_) : 0;
    if (n)
        std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    if (nread)
        *nread = ULONG(n);
    return n == nbytes ? IO_OK : IO_ERROR;
}

IOResult ILoad::ReadCString(std::string& s) {
    s.clear();
    const size_t end = limit();
    size_t nul = bytes_.find('\0', pos_);
    // A NUL that lies beyond the innermost chunk's end does not count.
    if (nul == std::string::npos || nul >= end)
        return IO_ERROR;
    s.assign(bytes_, pos_, nul - pos_);
    pos_ = nul + 1;
    return IO_OK;
}

ReferenceTarget* ILoad::GetRefTarget(int handle) const {
    return handle >= 0 && size_t(handle) < refs_.size() ? refs_[handle] : nullptr;
}

void ILoad::RegisterPostLoadCallback(PostLoadCallback* cb) {
    if (cb && std::find(callbacks_.begin(), callbacks_.end(), cb) == callbacks_.end())
        callbacks_.push_back(cb);
}

void ILoad::FinishLoad() {
    std::vector<PostLoadCallback*> cbs;
    // Callbacks registered while these run go into the emptied list and wait for the next
    // FinishLoad.
    cbs.swap(callbacks_);
    // A stable sort keeps registration order among callbacks of equal priority.
    std::stable_sort(cbs.begin(), cbs.end(), [](PostLoadCallback* a, PostLoadCallback* b) {
        return a->Priority() < b->Priority();
    });
    for (PostLoadCallback* cb : cbs)
        cb->proc(this);
}
