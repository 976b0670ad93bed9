/*
 * Holds what both fur primitives share: set-up of the side-direction tables, the knot-block size
 * and the per-face hair bound; the rules for which faces carry hair and how many hairs each gets;
 * the per-thread knot-block lists and segment-slot caches; and the hair-generation calls, which
 * receive a source-face index. setRenderLog should come before setUp and the face building, so
 * that reportOverLimit has a log to write to. setUp must run before hairCount, because
 * faceHairLimit_ is computed there; until then it stays INT_MAX and cuts nothing.
 */
#include "plugins/fur/render/FurHairSource.h"

#include <climits>
#include <cmath>

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/hair/HairGeneration.h"
#include "standins/host/Mesh.h"
#include "standins/quon/RenderLog.h"

using QUtils::Vector;

FurHairSource::FurHairSource(const QUtils::StaticTransformedMesh* mapMesh)
    : RecordHairGenerator(parameters), mapper_(parameters, mapMesh) {}

FurHairSource::~FurHairSource() = default;

void FurHairSource::setRenderLog(QUtils::RenderLog* log) {
    log_ = log;
}

void FurHairSource::setUp(size_t bytesPerKnot, int bytesPerStrand) {
    // The face ids go back to unreserved and the face counts to zero, so the faces built after
    // this set-up carry ids from the new faceBase.
    faceBase = -1;
    usedFaces = 0;
    allocatedFaces = 0;
    for (int i = 0; i < 4; ++i) {
        // 6.2831855 is 2 pi in single precision: the directions 0, 90, 180 and 270 degrees.
        float angle = float(i) * 6.2831855f / 4.0f;
        // The angle is worked in double and narrowed back to float, so the values are near, not
        // exactly, 0 and 1; for i = 1 the cosine comes out near -4.4e-8 rather than 0.
        sideCos[i] = float(std::cos(double(angle)));
        sideSin[i] = float(std::sin(double(angle)));
    }
    for (KnotBlocks& blocks : knotBlocks_)
        blocks.setElementSize(size_t(knotCount()) * bytesPerKnot);
    // The shared-list counter starts over at zero along with the resized lists.
    sharedFree_.store(0);
    // One expansion answers the bytes it holds as an int. A memory limit bounds no face: a face
    // that does not fit grows whole all the same, and the renderer collapses it again.
    const int64_t perHair = int64_t(knotCount()) * int64_t(bytesPerKnot) + bytesPerStrand;
    // The 64-bit products keep large knot counts from overflowing. For example, 10 knots at 36
    // bytes plus 64 strand bytes is 424 bytes per hair, and INT_MAX / 424 gives 5064819 hairs per
    // face. The guard avoids dividing by zero when both byte counts are zero.
    faceHairLimit_ = int(INT_MAX / (perHair > 0 ? perHair : 1));
}

int FurHairSource::knotCount() const {
    return QUtils::clampNumKnots(parameters.numKnots);
}

bool FurHairSource::faceHasArea(int k) const {
    // A face past the end of a short table, or any face when there is no table, counts as having
    // area.
    if (!parameters.faceAreas || k >= parameters.areaCount)
        return true;
    return parameters.faceAreas[k] > 0.0f;
}

bool FurHairSource::faceChosen(const Mesh& mesh, int k) const {
    switch (parameters.placement) {
    case fur::kSelectedFaces:
        return mesh.FaceSel()[k];
    case fur::kByMaterialID:
        return int(mesh.getFaceMtlIndex(k)) == parameters.materialIndex;
    default:
        // Any other placement value chooses every face.
        return true;
    }
}

int FurHairSource::chosenFaceCount(const Mesh& mesh, int faceLimit) const {
    // For a placement that chooses all faces, the count is faceLimit itself and no faces are
    // scanned.
    if (parameters.placement != fur::kSelectedFaces && parameters.placement != fur::kByMaterialID)
        return faceLimit;
    int chosen = 0;
    for (int k = 0; k < faceLimit; ++k)
        if (faceChosen(mesh, k))
            ++chosen;
    return chosen;
}

int FurHairSource::hairCount(const Mesh& mesh, int k, const Vector placed[3],
                             OverLimit* over) const {
    float area;
    // The table is used only when its length matches the current mesh. Otherwise the area is half
    // the length of the cross product of two edges: corners (0,0,0), (2,0,0) and (0,2,0) give a
    // cross product of length 4 and an area of 2.
    if (parameters.faceAreas && parameters.areaCount == mesh.getNumFaces()) {
        area = parameters.faceAreas[k];
    } else {
        area = 0.5f * QUtils::length(QUtils::cross(placed[1] - placed[0], placed[2] - placed[0]));
    }
    const int wanted = faceHairCount(parameters, area);
    if (wanted <= faceHairLimit_)
        return wanted;
    // Only cut faces are counted; largest keeps the biggest count any of them asked for.
    if (over) {
        ++over->faces;
        if (wanted > over->largest)
            over->largest = wanted;
    }
    return faceHairLimit_;
}

void FurHairSource::reportOverLimit(const OverLimit& over) const {
    // With no log, or with no cut faces, nothing is written.
    if (!log_ || over.faces == 0)
        return;
    log_->message("QuonFur: %d face(s) ask for up to %d hairs; each grows only its first %d, "
                  "as many as one expansion can hold",
                  over.faces, over.largest, faceHairLimit_);
}

void* FurHairSource::allocKnotBlock(int thread) {
    KnotBlocks& shared = knotBlocks_[kThreadBlocks];
    // A thread index outside the per-thread lists uses the shared list directly under the lock.
    // The counter drops only when a free element is really taken; otherwise allocate makes a new
    // one.
    if (thread < 0 || thread >= kThreadBlocks) {
        std::lock_guard<std::mutex> guard(sharedBlocksLock_);
        if (shared.hasFree())
            sharedFree_.fetch_sub(1, std::memory_order_relaxed);
        return shared.allocate();
    }
    KnotBlocks& own = knotBlocks_[thread];
    // The counter is read without the lock, so it can be stale; the loop checks hasFree again
    // under the lock, and own.allocate makes a new element if the refill found nothing.
    if (!own.hasFree() && sharedFree_.load(std::memory_order_relaxed) > 0) {
        // A few at a time, so that the lock is taken once for many expansions' hairs.
        constexpr int kRefill = 64;
        std::lock_guard<std::mutex> guard(sharedBlocksLock_);
        for (int i = 0; i < kRefill && shared.hasFree(); ++i) {
            own.release(shared.takeFree());
            sharedFree_.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    return own.allocate();
}

// Every freed element goes to the shared list, whatever thread frees it, so the thread argument is
// not used; a null block is ignored.
void FurHairSource::freeKnotBlock(void* block, int) {
    if (!block)
        return;
    std::lock_guard<std::mutex> guard(sharedBlocksLock_);
    knotBlocks_[kThreadBlocks].release(block);
    sharedFree_.fetch_add(1, std::memory_order_relaxed);
}

void FurHairSource::freeAllKnotBlocks() {
    for (KnotBlocks& blocks : knotBlocks_)
        blocks.freeAll();
    sharedFree_.store(0);
    // Slots kept in the caches go back to the segment pool they came from.
    for (furpools::SlotCache& slots : segmentSlots_)
        slots.flush();
}

void* FurHairSource::segmentSlot(BlockPool& pool, int thread) {
    // Threads outside the cache range take one slot from the pool on each call, with no caching.
    if (thread < 0 || thread >= kThreadBlocks)
        return pool.allocate();
    return segmentSlots_[thread].take(pool);
}

int FurHairSource::keptSegmentSlots() const {
    int kept = 0;
    for (const furpools::SlotCache& slots : segmentSlots_)
        kept += slots.kept();
    return kept;
}

int FurHairSource::knotBlockCount() const {
    int n = 0;
    for (const KnotBlocks& blocks : knotBlocks_)
        n += blocks.blockCount();
    return n;
}

// These are pointers to the member tables, not copies, and each holds four entries; they stay
// valid as long as this object does.
void FurHairSource::getSideDirections(float*& cosines, float*& sines) {
    cosines = sideCos;
    sines = sideSin;
}

int FurHairSource::generateHair(int face, int hairIndex, const Vector verts[3],
                                const Vector normals[3], Vector* knots, Vector* frameA,
                                Vector* frameB) {
    // With ids reserved, faceBase 1000 and face id 1003 reach the generation routine as source
    // face 3.
    return QUtils::generateHair(*this, mapper_, face - faceBase, hairIndex, verts, normals, knots,
                                frameA, frameB);
}

int FurHairSource::generateHairs(int face, int firstHair, int count, const Vector verts[3],
                                 const Vector normals[3], Vector* knots, Vector* frameA,
                                 Vector* frameB, bool* exists) {
    return QUtils::generateHairs(*this, mapper_, face - faceBase, firstHair, count, verts, normals,
                                 knots, frameA, frameB, exists);
}

int FurHairSource::generateHairsAtTwoTimes(int face, int firstHair, int count,
                                           const QUtils::HairTime& t0, const QUtils::HairTime& t1,
                                           bool* exists) {
    return QUtils::generateHairsAtTwoTimes(*this, mapper_, face - faceBase, firstHair, count, t0,
                                           t1, exists);
}

// The same id-to-index subtraction applies to root positions, so they match the hairs made by
// generateHair.
Vector FurHairSource::hairRootBarycentric(int face, int hairIndex) {
    return QUtils::hairRootBarycentric(face - faceBase, hairIndex);
}
