#pragma once
// The renderer's host shade contexts: the host's ShadeContext with the renderer's class id,
// carrying the renderer's own shading context and the sharpness of the sun disc that
// environment lookups at this context should draw. Maps and lights that recognise the class
// id ask the context for this record by its 32-bit interface id.
#include "standins/host/ClassIds.h"
#include "standins/host/ShadeContext.h"
#include "standins/quon/LightingContext.h"

namespace QUtils {

inline const Class_ID QUON_SHADE_CONTEXT_CLASS_ID(0x777f469e, 0x4b0675f2);
inline constexpr ULONG QUON_SHADE_CONTEXT_DATA_ID = 0x777f469e;

struct QuonShadeContextData {
    LightingContext* context = nullptr;
    // The disc weight of environment lookups (0 draws no sun disc).
    float discWeight = 0.0f;
};

// The renderer's record of a host shade context, or none when the context is not the
// renderer's.
inline QuonShadeContextData* quonShadeContextData(ShadeContext& sc) {
    if (!(sc.ClassID() == QUON_SHADE_CONTEXT_CLASS_ID))
        return nullptr;
    return static_cast<QuonShadeContextData*>(sc.GetInterface(QUON_SHADE_CONTEXT_DATA_ID));
}

} // namespace QUtils
