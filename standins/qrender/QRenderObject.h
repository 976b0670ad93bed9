#pragma once
// The renderer's face of a host object that makes its own render-time geometry. The renderer
// asks the object's GetInterface(QRENDER_OBJECT_INTERFACE) for it and then drives one render:
// init, renderBegin, a render instance per node (newRenderInstance), frameBegin and frameEnd
// for every frame, renderEnd, deleteRenderInstance. Overrides of the hooks call the base first.
#include "standins/host/Interval.h"
#include "standins/host/WinTypes.h"

class INode;
class ObjectState;

namespace QUtils {

class QuonCore;
class QRenderInstance;

// The 32-bit interface id under which host objects hand out their QRenderObject.
constexpr ULONG QRENDER_OBJECT_INTERFACE = 0x20122002;

class QRenderObject {
public:
    virtual ~QRenderObject() = default;

    // Remembers the object state, node and core; 1.
    virtual int init(ObjectState* os, INode* node, QuonCore* core);
    virtual QRenderInstance* newRenderInstance(INode* node, QuonCore* core, int flags) = 0;
    virtual void deleteRenderInstance(QRenderInstance* instance) = 0;
    virtual void renderBegin(TimeValue t, QuonCore* core);
    virtual void renderEnd(QuonCore* core);
    virtual void frameBegin(TimeValue t, QuonCore* core);
    virtual void frameEnd(QuonCore* core);
    virtual void reserved() {}

    // Mesh samples wanted across the motion-blur interval: the sequence's geometry samples
    // with motion blur on, else 1 (at least 1).
    int getNumGeometrySamples(QuonCore* core, int flags);

protected:
    ObjectState* objectState = nullptr;
    INode* initNode = nullptr;
    QuonCore* renderCore = nullptr;
    TimeValue renderTime = 0;
    TimeValue frameTime = 0;
    int rendering = 0;
};

} // namespace QUtils
