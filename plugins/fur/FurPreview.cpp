/*
 * Builds and caches the viewport preview hairs of a fur object. updatePreviewHairs decides from
 * the display switches and the cached time whether to rebuild. It then evaluates the source node
 * into a placed mesh, fills a TempHairGen's record with readFurParams and updates the active maps.
 * buildPreviewHairList then generates one hair on each chosen face into the cache's records, and
 * finally the bounds are recomputed and the time stamped. Each PreviewHair owns its knot array,
 * and FurPreview owns the records vector.
 */
#include "plugins/fur/FurPreview.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/hair/TempHairGen.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Texmap.h"
#include "standins/qrender/StaticMeshInfo.h"
#include "standins/qrender/StaticTransformedMesh.h"

using QUtils::Vector;

namespace {

Vector toVector(const Point3& p) {
    return Vector(p.x, p.y, p.z);
}

} // namespace

void PreviewHair::resize(int k) {
    // An unchanged count keeps the existing buffer and its contents, so records are reused across
    // rebuilds.
    if (k == knotCount)
        return;
    destroy();
    if (k <= 0)
        return;
    // With nothrow, a failed allocation leaves a null buffer and a knotCount of 0, which the
    // builder treats as a dropped hair.
    points.reset(new (std::nothrow) Vector[size_t(k)]);
    knotCount = points ? k : 0;
}

void PreviewHair::destroy() {
    points.reset();
    knotCount = 0;
}

void FurPreview::freeHairs() {
    hairs.clear();
    // shrink_to_fit also gives back the vector's capacity, not just its records.
    hairs.shrink_to_fit();
    hairCount = 0;
}

void buildPreviewHairList(FurPreview& cache, const QUtils::StaticTransformedMesh* mesh,
                          QUtils::HairGenerator& gen, int maxHairs) {
    cache.freeHairs();
    if (!mesh || !mesh->getMesh())
        return;
    const int64_t faces = mesh->getMesh()->getNumFaces();
    // Example: 10 faces and maxHairs 4 give n = 4; maxHairs 0 or less gives n = 0 and no hairs.
    const int64_t n = std::min<int64_t>(faces, maxHairs > 0 ? maxHairs : 0);
    if (n <= 0)
        return;
    cache.hairs.resize(size_t(n));

    const Point3 corners[3] = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)};
    for (int64_t i = 0; i < faces && cache.hairCount < n; ++i) {
        // The products are 64-bit so n * i cannot overflow. With F = 10 and n = 4, floor(4i/10)
        // steps up at i = 2, 4, 7 and 9, so those four faces are chosen.
        if ((n * i) / faces == (n * i + n) / faces)
            continue;
        PreviewHair& rec = cache.hairs[size_t(cache.hairCount)];
        const int k = gen.getNumKnots();
        rec.resize(k);
        // A record without room for two knots is not counted, so the next chosen face reuses it.
        if (rec.knotCount < 2)
            continue;
        Vector verts[3], normals[3];
        for (int c = 0; c < 3; ++c) {
            verts[c] = toVector(mesh->getPoint(int(i), corners[c]));
            normals[c] = toVector(mesh->getNormal(int(i), corners[c]));
        }
        // hairCount advances only on success, so a failed hair's record is taken again by the next
        // chosen face.
        if (gen.generateHair(int(i), 0, verts, normals, rec.points.get(), nullptr, nullptr))
            ++cache.hairCount;
    }
}

void updatePreviewHairs(FurPreview& cache, QuonFur* fur, TimeValue t, bool force) {
    IParamBlock2* display = fur ? fur->GetParamBlock(fur::kDisplayBlock) : nullptr;
    IParamBlock2* params = fur ? fur->GetParamBlock(fur::kParamsBlock) : nullptr;
    if (!display || !params)
        return;
    // Turning the preview off frees the hairs but leaves the time and bounds as they were.
    if (!display->GetInt(fur::viewport_preview, t)) {
        cache.freeHairs();
        return;
    }
    if (!force) {
        // Without force, a rebuild happens only for a new time and with automatic update on.
        if (t == cache.time)
            return;
        if (!display->GetInt(fur::viewport_autoUpdate, t))
            return;
    }
    // The hairs are freed before the source node is checked, so a missing node empties the
    // preview; the time is not stamped, so the next call tries again.
    cache.freeHairs();
    INode* node = params->GetINode(fur::sourceNode, t);
    if (!node)
        return;

    // A source object that fails to evaluate shows no preview (and is tried again at the
    // next display).
    QUtils::StaticMeshInfo meshInfo;
    QUtils::StaticTransformedMesh placed;
    // Any exception from evaluation returns with the hairs already freed and the time unstamped.
    try {
        const ObjectState& os = node->EvalWorldState(t);
        meshInfo.init();
        meshInfo.update(node, os.obj, t, nullptr, 0);
        Matrix3 tm = node->GetObjectTM(t);
        // The node's object transform serves for every transform the placed mesh takes.
        placed.init(tm, &meshInfo, tm, nullptr, tm, 0.0f);
    } catch (...) {
        return;
    }

    TempHairGen gen(&placed);
    readFurParams(fur, gen.record, t);
    for (Texmap* m :
         {gen.record.lengthMap, gen.record.directionMap, gen.record.bendMap, gen.record.gravityMap,
          gen.record.densityMap, gen.record.thicknessMap, gen.record.initialDirectionMap}) {
        if (m) {
            Interval valid = FOREVER;
            // Each active map is updated at t before any hair samples it; the validity interval it
            // returns is not used.
            m->Update(t, valid);
        }
    }
    buildPreviewHairList(cache, &placed, gen, display->GetInt(fur::viewport_maxHairs, t));

    // The bounds start inverted, so with no hairs hasBounds stays false.
    cache.boundsMin = Point3(1e20f, 1e20f, 1e20f);
    cache.boundsMax = Point3(-1e20f, -1e20f, -1e20f);
    for (int h = 0; h < cache.hairCount; ++h) {
        const PreviewHair& rec = cache.hairs[size_t(h)];
        for (int k = 0; k < rec.knotCount; ++k) {
            const Point3 p(rec.points[size_t(k)].x, rec.points[size_t(k)].y,
                           rec.points[size_t(k)].z);
            for (int a = 0; a < 3; ++a) {
                if (p[a] < cache.boundsMin[a])
                    cache.boundsMin[a] = p[a];
                if (p[a] > cache.boundsMax[a])
                    cache.boundsMax[a] = p[a];
            }
        }
    }
    // The time is stamped only after a complete rebuild.
    cache.time = t;
}
