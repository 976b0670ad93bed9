#include "platform/os/MappedFile.h"

#include "platform/os/File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

size_t pageSize() {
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
    if (length == 0) {
        ::close(fd);
        return true;
    }
    const uint64_t start = offset - offset % pageSize();
    const uint64_t span = length + (offset - start);
    if (span > SIZE_MAX) {
        ::close(fd);
        return false;
    }
    void* base = ::mmap(nullptr, static_cast<size_t>(span), PROT_READ, MAP_PRIVATE, fd,
                        static_cast<off_t>(start));
    ::close(fd);
    if (base == MAP_FAILED)
        return false;
    base_ = base;
    mapped_ = static_cast<size_t>(span);
    data_ = static_cast<const unsigned char*>(base) + (offset - start);
    size_ = static_cast<size_t>(length);
    return true;
}

void MappedFile::release(const unsigned char* at, size_t length) const {
    if (base_ == nullptr || at < data_ || at > data_ + size_)
        return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(at);
    const uintptr_t end = begin + (length < static_cast<size_t>(data_ + size_ - at)
                                       ? length
                                       : static_cast<size_t>(data_ + size_ - at));
    const uintptr_t first = (begin + pageSize() - 1) / pageSize() * pageSize();
    const uintptr_t last = end / pageSize() * pageSize();
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

} // namespace os
