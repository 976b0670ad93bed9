/*
 * Maps a regular file read-only from a given offset to its end, and keeps the descriptor open
 * beside the mapping so that read() can copy bytes with pread. map first undoes any earlier
 * mapping. Fields are set only on success, and unmap resets every one of them, so a failed or
 * empty map leaves the object as if new.
 */
#include "platform/os/MappedFile.h"

#include "platform/os/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

size_t pageSize() {
    // A static local, so the page size is asked of the system only once.
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

MappedFile::~MappedFile() {
    unmap();
}

void MappedFile::unmap() {
    if (base_ != nullptr)
        ::munmap(base_, mapped_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    offset_ = 0;
    base_ = nullptr;
    mapped_ = 0;
    data_ = nullptr;
    size_ = 0;
}

bool MappedFile::map(const char* path, uint64_t offset) {
    unmap();
    if (path == nullptr)
        return false;
    const int fd = ::open(toNativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        offset > static_cast<uint64_t>(st.st_size)) {
        ::close(fd);
        return false;
    }
    const uint64_t length = static_cast<uint64_t>(st.st_size) - offset;
    // An offset equal to the file's size maps nothing but still counts as success, leaving data()
    // null and size() zero.
    if (length == 0) {
        ::close(fd);
        return true;
    }
    // mmap needs a page-aligned file offset. With 4096-byte pages and offset 5000, start is 4096,
    // and the mapping holds 904 extra bytes before data_.
    const uint64_t start = offset - offset % pageSize();
    const uint64_t span = length + (offset - start);
    // On a 32-bit build the span can exceed size_t; such a file is refused rather than mapped
    // short.
    if (span > SIZE_MAX) {
        ::close(fd);
        return false;
    }
    void* base = ::mmap(nullptr, static_cast<size_t>(span), PROT_READ, MAP_PRIVATE, fd,
                        static_cast<off_t>(start));
    if (base == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    offset_ = offset;
    base_ = base;
    mapped_ = static_cast<size_t>(span);
    data_ = static_cast<const unsigned char*>(base) + (offset - start);
    size_ = static_cast<size_t>(length);
    return true;
}

bool MappedFile::read(uint64_t at, void* buffer, size_t length) const {
    // The test is written as length > size_ - at, after at <= size_ has been checked, so the
    // bounds check cannot overflow.
    if (fd_ < 0 || at > size_ || length > size_ - at)
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (length > 0) {
        // Reads at offset_ + at in the file, the same bytes that data_ + at shows through the
        // mapping.
        const ssize_t n = ::pread(fd_, out, length, static_cast<off_t>(offset_ + at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // an error, or the file ends before the bytes do
        out += n;
        at += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace os
