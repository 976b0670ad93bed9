#pragma once
// The face through which the renderer shades a hit on an object: a registry (the renderer may
// ask it for further faces) with the shading operation.
#include "standins/qrender/InterfaceRegistry.h"

namespace QUtils {

class QuonContext;

class Shadeable : public PluginBase {
public:
    // Writes the shading of the context's hit into its result; nonzero when shaded.
    virtual int shadeHit(QuonContext& context) = 0;
    // Kept in the table for the renderer; answers 0.
    virtual int shadeQuery() { return 0; }
};

} // namespace QUtils
