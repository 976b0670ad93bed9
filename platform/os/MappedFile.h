#pragma once
// A file's bytes mapped read-only into memory: the pages come from the file as they are read, so
// a package of any size costs no more memory than the parts of it in use. Pages that were read
// and are no longer needed are given back with release(), so that reading a large file from end
// to end keeps only a window of it resident.
#include <cstddef>
#include <cstdint>

namespace os {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile(); // unmaps
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file from `offset` to its end. False (nothing mapped) when the file cannot be
    // opened, is not a regular file, or the offset lies beyond its end. An empty range maps
    // nothing and answers true.
    bool map(const char* path, uint64_t offset);
    void unmap();

    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

    // Gives back the resident pages wholly inside [at, at + length) of data(); they are read
    // from the file again if touched later.
    void release(const unsigned char* at, size_t length) const;

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    void* base_ = nullptr; // the mapping, from the page that holds data_
    size_t mapped_ = 0;
};

} // namespace os
