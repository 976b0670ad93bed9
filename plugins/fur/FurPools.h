#pragma once
// The four process-wide block pools of the fur's small render-time objects: static and moving
// hair strands, static and moving segment lines. They live from library load to unload.
#include <new>
#include <utility>

#include "plugins/fur/BlockPool.h"

namespace furpools {

BlockPool& staticStrands();
BlockPool& staticSegments();
BlockPool& movingStrands();
BlockPool& movingSegments();

// Objects in use in all four pools (for tests and accounting).
int objectsInUse();

// An object of type T made in a pool slot; none when the pool has no memory.
template <class T, class... Args> T* make(BlockPool& pool, Args&&... args) {
    void* slot = pool.allocate();
    return slot ? new (slot) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys an object made by make and gives its slot back.
template <class T> void destroy(T* object) {
    if (!object)
        return;
    object->~T();
    BlockPool::release(object);
}

} // namespace furpools
