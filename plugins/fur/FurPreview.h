#pragma once
// The viewport preview of a fur object: one real hair (hair 0, made by the same routine and
// maps as at render time) on each of up to viewport_maxHairs faces of the source mesh, spread
// evenly over it, in world space. The cache is rebuilt when the time displayed changes (with
// automatic update on) or on request, and marked out of date by every change of the fur's
// parameters.
#include <memory>
#include <vector>

#include "standins/host/Interval.h"
#include "standins/host/Point3.h"
#include "standins/quon/QuonMath.h"

class QuonFur;

namespace QUtils {
class HairGenerator;
class StaticTransformedMesh;
} // namespace QUtils

struct PreviewHair {
    int knotCount = 0;
    std::unique_ptr<QUtils::Vector[]> points;

    // Makes room for k points (keeping nothing) when the count differs.
    void resize(int k);
    void destroy();
};

struct FurPreview {
    static constexpr TimeValue kOutOfDate = TIME_NegInfinity;

    int hairCount = 0;
    std::vector<PreviewHair> hairs; // records made; the first hairCount hold hairs
    TimeValue time = kOutOfDate;
    // Of every knot of the last built preview; kept when the hairs are freed.
    Point3 boundsMin{1e20f, 1e20f, 1e20f};
    Point3 boundsMax{-1e20f, -1e20f, -1e20f};

    void freeHairs();
    void markOutOfDate() { time = kOutOfDate; }
    bool hasBounds() const { return boundsMin.x <= boundsMax.x; }
};

// Rebuilds the fur's preview for time t when needed (see the fur object's Display); force
// rebuilds even for the same time or with automatic update off.
void updatePreviewHairs(FurPreview& cache, QuonFur* fur, TimeValue t, bool force);

// Chooses n = min(face count, maxHairs) faces spread evenly over the mesh (face i is chosen
// when floor(n i / F) differs from floor((n i + n) / F)) and generates hair 0 on each; a
// dropped hair leaves its record to the next chosen face. maxHairs <= 0 gives no hairs.
void buildPreviewHairList(FurPreview& cache, const QUtils::StaticTransformedMesh* mesh,
                          QUtils::HairGenerator& gen, int maxHairs);
