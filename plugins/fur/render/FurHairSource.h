#pragma once
// What the two fur primitives share: the parameter record they were compiled with, the hair
// generator and mapper faces that hair generation reads through, the cross-section tables, the
// knot blocks of expanded hairs, the renderer id of their first face, and the rules that say
// which source faces carry hair and how many hairs each gets.
//
// The primitive's faces carry renderer ids faceBase + k for source face k; the generator face
// takes such an id and subtracts faceBase once before calling the generation routines, which
// always see the source mesh's face index. Before the ids are reserved faceBase is -1 and the
// temporary faces used for bounds carry k - 1, so the subtraction still gives k.
//
// No face grows more hairs than one expansion of it can answer the bytes of (2^31 - 1): a face
// asking for more (parameters far outside their ranges, a huge face per area) keeps its first
// hairs up to that bound, and set-up says so once a primitive in the render log. The memory
// limit bounds no face's hairs (renders under any limit show the same hairs): a face that does
// not fit grows whole, over the limit for that moment, and the renderer collapses it again.
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/hair/KnotBlocks.h"
#include "plugins/fur/hair/RecordHairGenerator.h"
#include "plugins/fur/render/FurPools.h"
#include "plugins/fur/render/HairMapEval.h"

class Mesh;

namespace QUtils {
class RenderLog;
class StaticTransformedMesh;
} // namespace QUtils

// Bytes that the memory answers charge for a hair's arrays: a knot and its two frame vectors
// (the moving kind's as a base and a rate). The other objects are charged what they really take
// here (FurPools.h, and the faces' and primitives' sizes), so that the renderer's memory limit
// bounds real memory.
namespace furbytes {
constexpr int kStaticKnot = 36;
constexpr int kMovingKnot = 72;
} // namespace furbytes

class FurHairSource : public RecordHairGenerator {
public:
    // mapMesh: the placed mesh whose texture coordinates the maps read (for the moving kind the
    // one at the primitive's start sample).
    explicit FurHairSource(const QUtils::StaticTransformedMesh* mapMesh);
    FurHairSource(const FurHairSource&) = delete;
    FurHairSource& operator=(const FurHairSource&) = delete;

    FurParamRecord parameters;
    float sideCos[4] = {};
    float sideSin[4] = {};
    // Renderer id of face 0; -1 until the first expansion reserves the ids.
    int faceBase = -1;
    // Faces built and registered by the last expansion, and the size of the face array.
    int usedFaces = 0;
    int allocatedFaces = 0;

    // The render's log, before set-up.
    void setRenderLog(QUtils::RenderLog* log);
    // The threads the set-up may bound the faces on: the render's own thread count (0, as
    // before any render says otherwise: all cores).
    void setSetUpThreads(int threads) { setUpThreads_ = threads > 0 ? threads : 0; }
    int setUpThreads() const { return setUpThreads_; }
    // Set-up after the record is filled: cross-section tables, no face ids, knot blocks of
    // numKnots * bytesPerKnot bytes (any earlier ones freed), the hair bound of a face whose
    // hairs are charged numKnots * bytesPerKnot + bytesPerStrand bytes each.
    void setUp(size_t bytesPerKnot, int bytesPerStrand);
    // The most hairs one face grows.
    int faceHairLimit() const { return faceHairLimit_; }

    // The record's knot count, brought into 2..100.
    int knotCount() const;
    HairMapper& mapper() { return mapper_; }

    // Whether source face k takes part: true unless the area table has an entry for it that is
    // not positive.
    bool faceHasArea(int k) const;
    // Whether the placement rule chooses face k of the mesh (all faces, the selected ones, or
    // those of the chosen material id).
    bool faceChosen(const Mesh& mesh, int k) const;
    // How many of the first faceLimit faces the placement rule chooses.
    int chosenFaceCount(const Mesh& mesh, int faceLimit) const;
    // Faces that asked for more hairs than the bound, noted at set-up.
    struct OverLimit {
        int faces = 0;
        int largest = 0;
    };
    // The hairs of source face k: per face, or per area from the reference-frame table while
    // the current mesh has as many faces as it, else from the placed corners; at most
    // faceHairLimit(). A face cut to the bound is counted in *over when given.
    int hairCount(const Mesh& mesh, int k, const QUtils::Vector placed[3],
                  OverLimit* over = nullptr) const;
    // Writes the set-up's note on faces cut to the bound into the render log (none: nothing).
    void reportOverLimit(const OverLimit& over) const;

    // Arrays for one expanded hair, from this primitive's blocks; none when there is no memory
    // (the hair is then left out). Faces of one primitive expand on several threads at once, so
    // every render thread has blocks and a free list of its own (threads beyond the first
    // kThreadBlocks share one more under a lock). A freed element goes to the shared list,
    // from which a thread whose own list is empty takes a few before it makes a new block: an
    // element freed by one thread's collapse is used again by whichever thread expands next,
    // so under a memory limit the blocks stay as many as the hairs expanded at once, whatever
    // the thread count. Nothing goes back to the system before freeAllKnotBlocks.
    void* allocKnotBlock(int thread);
    void freeKnotBlock(void* block, int thread);
    // Every thread's blocks, and the segment slots kept for the threads; only while no face
    // of the primitive expands or collapses.
    void freeAllKnotBlocks();
    // A slot of the segment pool for an expansion on the render thread, from the slots kept
    // for that thread (threads beyond the first kThreadBlocks take theirs from the pool one at
    // a time); none when the pool has no memory.
    void* segmentSlot(BlockPool& pool, int thread);
    // For tests.
    int knotBlockCount() const;
    int keptSegmentSlots() const;

    static constexpr int kThreadBlocks = 64;

    // The parameter queries answer from `parameters`, the sides from sideCos and sideSin.
    void getSideDirections(float*& cosines, float*& sines) override;
    // face is a renderer id; faceBase is subtracted here.
    int generateHair(int face, int hairIndex, const QUtils::Vector verts[3],
                     const QUtils::Vector normals[3], QUtils::Vector* knots, QUtils::Vector* frameA,
                     QUtils::Vector* frameB) override;
    // Through the batch routine, which makes the same hairs faster than one at a time.
    int generateHairs(int face, int firstHair, int count, const QUtils::Vector verts[3],
                      const QUtils::Vector normals[3], QUtils::Vector* knots,
                      QUtils::Vector* frameA, QUtils::Vector* frameB, bool* exists) override;
    int generateHairsAtTwoTimes(int face, int firstHair, int count, const QUtils::HairTime& t0,
                                const QUtils::HairTime& t1, bool* exists) override;
    QUtils::Vector hairRootBarycentric(int face, int hairIndex) override;

protected:
    ~FurHairSource();

private:
    HairMapEval mapper_;
    KnotBlocks knotBlocks_[kThreadBlocks + 1];
    furpools::SlotCache segmentSlots_[kThreadBlocks];
    std::mutex sharedBlocksLock_;
    std::atomic<int64_t> sharedFree_{0}; // elements on the shared list
    QUtils::RenderLog* log_ = nullptr;
    int faceHairLimit_ = INT_MAX;
    int setUpThreads_ = 0;
};
