#pragma once
// What the static and the moving fur primitive do alike with their faces: the bounds of every
// hair at set-up, the face array of an expansion with its renderer ids, the collapse, and the
// shading record of a hit on one of their segment lines. The primitive hands in how it places
// a source face (static: one mesh; moving: both of its samples) and how many source faces it
// may use (the moving kind only those its two meshes share).
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "common/ParallelFor.h"
#include "plugins/fur/hair/HairGeneration.h"
#include "plugins/fur/render/FurHairSource.h"
#include "standins/host/Mesh.h"
#include "standins/quon/HitShadeRecord.h"

namespace furfaces {

// Threads for a loop of the set-up's over count faces in chunks: those worth starting, at most
// the render's own thread count.
inline unsigned setUpThreadsFor(const FurHairSource& source, size_t count, size_t chunk) {
    unsigned threads = parallelThreadsFor(count, chunk);
    if (source.setUpThreads() > 0 && unsigned(source.setUpThreads()) < threads)
        threads = unsigned(source.setUpThreads());
    return threads;
}

// Adds to bounds the box of every source face below faceLimit with a positive area entry,
// whatever the placement: the primitive's box covers all of the mesh's hairs. Each face's box
// is kept in faceBoxes (by source face index), so that the faces built at expansion answer it
// without generating their hairs again. A face's hairs depend on its own draws only, so the
// faces are bounded on the set-up's threads, each into its own slot of faceBoxes, and the
// boxes are then added to bounds in face order: the same bits on any number of threads.
// place(k, face, over) places face k, counting a face cut to the hair bound in *over (each
// thread has its own, summed into `over` at the end).
template <class Face, class Box, class Place>
void boundAllFaces(FurHairSource& source, int faceLimit, Box& bounds, std::vector<Box>& faceBoxes,
                   FurHairSource::OverLimit& over, Place place) {
    const size_t count = size_t(faceLimit > 0 ? faceLimit : 0);
    faceBoxes.assign(count, Box());
    constexpr size_t kFacesAChunk = 4;
    const unsigned threads = setUpThreadsFor(source, count, kFacesAChunk);
    std::mutex overLock;
    parallelFor(
        count, kFacesAChunk,
        [&] {
            struct Worker {
                FurHairSource& source;
                std::vector<Box>& faceBoxes;
                Place& place;
                std::mutex& overLock;
                FurHairSource::OverLimit& total;
                std::unique_ptr<Face> temporary = std::make_unique<Face>();
                FurHairSource::OverLimit over;
                ~Worker() {
                    std::lock_guard<std::mutex> lock(overLock);
                    total.faces += over.faces;
                    if (over.largest > total.largest)
                        total.largest = over.largest;
                }
                void operator()(size_t first, size_t last) {
                    for (size_t k = first; k < last; ++k) {
                        if (!source.faceHasArea(int(k)))
                            continue;
                        place(int(k), *temporary, &over);
                        temporary->getBBox(faceBoxes[k]);
                    }
                }
            };
            return Worker{source, faceBoxes, place, overLock, over, std::make_unique<Face>(), {}};
        },
        threads);
    for (const Box& box : faceBoxes)
        if (!box.isEmpty())
            bounds.add(box);
}

// The set-up's box of the face with renderer id `id`; false before the ids are reserved (the
// set-up's own temporary faces) or for a face the set-up did not see.
template <class Box>
bool setUpFaceBox(const FurHairSource& source, const std::vector<Box>& faceBoxes, int id,
                  Box& box) {
    if (source.faceBase == -1)
        return false;
    const long long k = (long long)id - source.faceBase;
    if (k < 0 || k >= (long long)faceBoxes.size())
        return false;
    box = faceBoxes[size_t(k)];
    return true;
}

// Builds the faces of an expansion: ids faceBase + k, reserved for all of mesh's faces at the
// first expansion; room for every face the placement chooses below faceLimit, and a face built
// and registered for each of them with a positive area entry. Answers allocatedFaces *
// bytesPerFace; 0 without a mesh or memory.
template <class Face, class Place>
int expandFaces(FurHairSource& source, QUtils::GenericPrimitive* self, const Mesh* m, int faceLimit,
                std::unique_ptr<Face[]>& faces, QUtils::ExpansionContext& context, int thread,
                int bytesPerFace, Place place) {
    faces.reset();
    source.usedFaces = 0;
    source.allocatedFaces = 0;
    if (!m)
        return 0;
    if (source.faceBase == -1)
        source.faceBase = context.reserveIds(m->getNumFaces());
    const int chosen = source.chosenFaceCount(*m, faceLimit);
    if (chosen > 0) {
        faces.reset(new (std::nothrow) Face[size_t(chosen)]);
        if (!faces)
            return 0;
    }
    source.allocatedFaces = chosen;
    for (int k = 0; k < faceLimit && source.usedFaces < source.allocatedFaces; ++k) {
        if (!source.faceChosen(*m, k) || !source.faceHasArea(k))
            continue;
        Face& f = faces[size_t(source.usedFaces)];
        place(k, f);
        context.registerChild(thread, &f, self, k + source.faceBase);
        ++source.usedFaces;
    }
    return source.allocatedFaces * bytesPerFace;
}

// Frees the face array of an expansion. Most of a fur's objects hang below its faces, and
// tearing them down walks every strand and segment line: the faces give their strands back
// first, on the threads the set-up may use (each face's alone, so in any order), and the array
// goes after. The knot blocks stay for freeAllKnotBlocks.
template <class Face> void freeFaceArray(FurHairSource& source, std::unique_ptr<Face[]>& faces) {
    if (!faces)
        return;
    const size_t count = size_t(source.allocatedFaces > 0 ? source.allocatedFaces : 0);
    constexpr size_t kFacesAChunk = 8;
    const unsigned threads = setUpThreadsFor(source, count, kFacesAChunk);
    Face* array = faces.get();
    parallelFor(
        count, kFacesAChunk,
        [array] {
            return [array](size_t first, size_t last) {
                for (size_t k = first; k < last; ++k)
                    array[k].dropStrands();
            };
        },
        threads);
    faces.reset();
}

// Unregisters and frees the faces (with their strands and segment lines) and the knot blocks,
// so that the next expansion builds and registers the faces again. Answers the bytes freed.
template <class Face>
int collapseFaces(FurHairSource& source, std::unique_ptr<Face[]>& faces,
                  QUtils::ExpansionContext& context, int thread, int bytesPerFace) {
    for (int i = 0; i < source.usedFaces; ++i)
        context.unregisterChild(thread, &faces[size_t(i)]);
    int bytes = source.allocatedFaces * bytesPerFace;
    freeFaceArray(source, faces);
    source.freeAllKnotBlocks();
    source.usedFaces = 0;
    source.allocatedFaces = 0;
    return bytes;
}

// Fills the record of a hit on one of source's segment lines (the chain of calls that led here
// started there), all but the face's corners, which depend on the kind; answers the hit face.
// The face index is the source mesh's: the root is placed by calling the routine directly, not
// through the generator face, which would take faceBase off a second time.
template <class Segment>
const auto& fillHairShadeRecord(const FurHairSource& source, const QUtils::RayHitRecord& hit,
                                QUtils::HitShadeRecord& record, QUtils::Shadeable* shadeable,
                                QUtils::DefaultShadeData* shadeData,
                                PluginBase* surfaceProperties) {
    auto* segment = static_cast<Segment*>(hit.hitPrimitive);
    const auto& strand = *segment->strand;
    const auto& face = *strand.face;
    record.primitive = hit.hitPrimitive;
    record.shadeable = shadeable;
    record.reserved0 = nullptr;
    record.shadeData = shadeData;
    record.reserved1 = nullptr;
    record.surfaceProperties = surfaceProperties;
    record.hitId = hit.hitId;
    record.distance = hit.bestDistance;
    record.faceIndex = face.id - source.faceBase;
    record.barycentric = QUtils::hairRootBarycentric(record.faceIndex, strand.id - face.strandBase);
    record.w = QUtils::hairCoordinate(hit.hitId - strand.segmentBase, hit.hitV, source.knotCount());
    record.shadingNormal = segment->getShadingNormal(hit);
    record.geometricNormal = segment->getGeometricNormal(hit);
    record.point = hit.origin + float(hit.bestDistance) * hit.direction;
    return face;
}

} // namespace furfaces
