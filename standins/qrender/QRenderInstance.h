#pragma once
// The renderer's base of render instances made by a QRenderObject. It holds the host's
// render-instance data (node, transforms, mesh, flags), keeps the node's transforms up to date
// at frame begin and shades hits with a plain default (fullShade).
#include "standins/host/Interval.h"
#include "standins/qrender/RenderInstance.h"

namespace QUtils {

class QuonCore;
class QuonContext;
class QRenderObject;

class QRenderInstance : public RenderInstance {
public:
    // Stores the renderer object, node, core and the renderer's integer; takes the node's
    // material and its transforms at the core's frame time.
    void init(QRenderObject* owner, INode* node, QuonCore* core, int renderFlags);

    virtual void renderBegin(TimeValue t, QuonCore* core);
    // Takes the node's object transform at t and the frame's world-to-camera transform.
    virtual void frameBegin(TimeValue t, QuonCore* core);
    // Builds and registers the frame's geometry; the answer is the renderer's (the base
    // registers nothing and answers 0).
    virtual int compileGeometry(QuonCore* core);
    virtual void frameEnd(QuonCore* core);
    virtual void renderEnd(QuonCore* core);
    virtual int sampleDisplacementMap(QuonContext& /*context*/) { return 0; }
    virtual int compileDisplacementMap(QuonCore* /*core*/) { return 0; }

    // As QRenderObject::getNumGeometrySamples.
    int getNumGeometrySamples(QuonCore* core);
    // Shades a hit. In a renderer context (QuonContext::lightingContext) and with a material
    // that has a renderer face (QRenderMtl), through the material's BSDF (shadeWithMaterial);
    // otherwise a grey lit from the viewer (|N . D| of the shading normal and the unit ray
    // direction), opaque.
    int fullShade(QuonContext& context, int flags);

    QRenderObject* renderObject = nullptr;
    QuonCore* renderCore = nullptr;
    // The integer the renderer handed to newRenderInstance.
    int renderFlags = 0;
    // 1 for instances that move over the shutter (set by the instance's constructor).
    int movingFlag = 0;
    // The node's object transform when the instance was placed (the last frame begin).
    Matrix3 instanceTM;
    TimeValue instanceTime = 0;

private:
    void placeNode(TimeValue t, QuonCore* core);
};

} // namespace QUtils
