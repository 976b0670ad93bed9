/*
 * Base bookkeeping for a renderer object. Each hook records the core and time it receives, and
 * renderBegin and renderEnd set and clear the rendering flag, so derived hooks that call the base
 * first can read them.
 */
#include "standins/qrender/QRenderObject.h"

#include "standins/quon/QuonCore.h"

namespace QUtils {

int QRenderObject::init(ObjectState* os, INode* node, QuonCore* core) {
    objectState = os;
    initNode = node;
    renderCore = core;
    return 1;
}

void QRenderObject::renderBegin(TimeValue t, QuonCore* core) {
    renderTime = t;
    renderCore = core;
    rendering = 1;
}

void QRenderObject::renderEnd(QuonCore*) {
    rendering = 0;
}

void QRenderObject::frameBegin(TimeValue t, QuonCore* core) {
    frameTime = t;
    renderCore = core;
}

void QRenderObject::frameEnd(QuonCore*) {}

// The same rule as QRenderInstance::getNumGeometrySamples; flags is ignored.
int QRenderObject::getNumGeometrySamples(QuonCore* core, int) {
    if (!core)
        return 1;
    const QuonSequenceData& seq = core->getSequenceData();
    if (!seq.motionBlurOn)
        return 1;
    return seq.geometrySamples > 1 ? seq.geometrySamples : 1;
}

} // namespace QUtils
