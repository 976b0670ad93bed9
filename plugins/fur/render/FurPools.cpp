/*
 * Defines the four process-wide pools as file-scope objects, each sized to its object type, with
 * the accessors and byte answers declared in the header. A byte answer is its pool's slot stride,
 * not the object's sizeof.
 */
#include "plugins/fur/render/FurPools.h"

#include "plugins/fur/render/HairStrand.h"
#include "plugins/fur/render/SegmentLine.h"

namespace furpools {

namespace {

// Built when the library loads; each pool frees its chunks when the library unloads.
BlockPool staticStrandPool(int(sizeof(QUtils::StaticHairStrand)));
BlockPool staticSegmentPool(int(sizeof(QUtils::StaticHairSegmentLine)));
BlockPool movingStrandPool(int(sizeof(QUtils::MovingHairStrand)));
BlockPool movingSegmentPool(int(sizeof(QUtils::MovingHairSegmentLine)));

} // namespace

BlockPool& staticStrands() {
    return staticStrandPool;
}
BlockPool& staticSegments() {
    return staticSegmentPool;
}
BlockPool& movingStrands() {
    return movingStrandPool;
}
BlockPool& movingSegments() {
    return movingSegmentPool;
}

int staticStrandBytes() {
    return int(staticStrandPool.slotStride());
}
int staticSegmentBytes() {
    return int(staticSegmentPool.slotStride());
}
int movingStrandBytes() {
    return int(movingStrandPool.slotStride());
}
int movingSegmentBytes() {
    return int(movingSegmentPool.slotStride());
}

int objectsInUse() {
    // This is a sum over all four pools, whichever primitive made the objects.
    return staticStrandPool.objectsInUse() + staticSegmentPool.objectsInUse() +
           movingStrandPool.objectsInUse() + movingSegmentPool.objectsInUse();
}

} // namespace furpools
