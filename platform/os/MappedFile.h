#pragma once
// A file's bytes mapped read-only into memory: the pages come from the file as they are read, so
// a package of any size costs no more memory than the parts of it in use.
//
// A file that shrinks while it is mapped makes a touch of the pages it lost fatal (SIGBUS); what
// is read once the file has been checked goes through read(), which answers such a file with
// false instead.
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

    // Copies `length` bytes from `at` bytes into data() out of the file itself (not through the
    // mapping). False when they are not all there any more.
    bool read(uint64_t at, void* buffer, size_t length) const;

private:
    const unsigned char* data_ = nullptr;
    size_t size_ = 0;
    void* base_ = nullptr; // the mapping, from the page that holds data_
    size_t mapped_ = 0;
    int fd_ = -1;
    uint64_t offset_ = 0; // of data_ in the file
};

} // namespace os
