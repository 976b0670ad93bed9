#pragma once
// Memory for large buffers of long life, asked of the system directly and placed on its large
// pages where it has them: a fresh page costs a fault when first touched, and in a virtual
// machine a fault can cost far more than filling the page, so a buffer of megabytes on pages
// of 2 MB takes a few faults instead of hundreds.
#include <cstddef>

namespace os {

// The size of the system's large pages (the unit of the rounding below).
size_t largePageSize();

// The bytes a buffer of `bytes` takes from the system: whole large pages.
size_t largeAllocationSize(size_t bytes);

// A buffer of `bytes` at the start of a large page, its memory zero; null when the system has
// no memory for it. The system is asked to back it with large pages; where it cannot, the
// buffer works on ordinary ones.
void* allocateLarge(size_t bytes);

// Gives back a buffer of allocateLarge, `bytes` as asked there. Null does nothing.
void freeLarge(void* buffer, size_t bytes);

} // namespace os
