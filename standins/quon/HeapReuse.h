#pragma once
// How the process's heap treats what the renderer frees. Internal to the renderer core.
//
// Expansions and collapses, and frame after frame, allocate and free the tree on every render
// thread. Left to itself, the allocator gives the free end of each thread's heap back to the
// system as soon as it passes a small threshold (the main thread's heap raises that threshold
// after its first large free, the other threads' heaps never do), and the next expansion
// faults every page in again: on many threads at once those faults serialise in the system,
// and in a virtual machine each costs far more than the work that fills the page. With
// reuse kept, every heap keeps up to the allocator's own ceiling of free memory for the next
// expansion, as the main heap already does; a memory limit still gives pages back, through
// the ray server's explicit trims once collapses have freed enough.
namespace QUtils {

// Keeps freed heap memory for reuse (see above), for the whole process from the first call on;
// later calls change nothing.
void keepFreedHeapForReuse();

} // namespace QUtils
