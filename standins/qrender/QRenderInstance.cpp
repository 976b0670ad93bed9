/*
 * Places a render instance's node for the renderer and gives its default shading. init and
 * frameBegin both go through placeNode. placeNode reads the node's object transform at the given
 * time, composes it with the frame's world-to-camera transform, and keeps the camera-space
 * transform, its inverse, the normal transform and instanceTM. fullShade defers to the material's
 * renderer face when there is one, else shades a view-facing grey.
 */
#include "standins/qrender/QRenderInstance.h"

#include <cmath>

#include "standins/host/INode.h"
#include "standins/qrender/HostConvert.h"
#include "standins/qrender/QRenderMtl.h"
#include "standins/quon/QuonContext.h"
#include "standins/quon/QuonCore.h"

namespace QUtils {

namespace {

// The transpose of the inverse of the 3x3 part: the transform of normals.
Matrix3 normalTransform(const Matrix3& m) {
    // Normals go through the inverse transpose so they stay perpendicular to surfaces under
    // non-uniform scale. The translation is cleared because normals are directions.
    Matrix3 inv = Inverse(m);
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        r.SetRow(i, Point3(inv.GetRow(0)[i], inv.GetRow(1)[i], inv.GetRow(2)[i]));
    r.SetTrans(Point3(0, 0, 0));
    return r;
}

} // namespace

void QRenderInstance::init(QRenderObject* owner, INode* inode, QuonCore* core, int flagsIn) {
    renderObject = owner;
    renderCore = core;
    renderFlags = flagsIn;
    node = inode;
    // Without a core the node is placed at time 0.
    TimeValue t = core ? static_cast<TimeValue>(core->getFrameData().frameTime) : 0;
    if (inode) {
        mtl = inode->GetMtl();
        placeNode(t, core);
    }
}

void QRenderInstance::renderBegin(TimeValue, QuonCore* core) {
    renderCore = core;
}

void QRenderInstance::frameBegin(TimeValue t, QuonCore* core) {
    renderCore = core;
    placeNode(t, core);
}

void QRenderInstance::placeNode(TimeValue t, QuonCore* core) {
    instanceTime = t;
    if (!node)
        return;
    objToWorld = node->GetObjTMAfterWSM(t);
    Matrix3 worldToCam;
    // Without a core the default-constructed Matrix3 serves as world-to-camera.
    if (core)
        worldToCam = toMatrix3(core->getFrameData().worldToCamera);
    // Host matrices compose left to right: object to world first, then world to camera.
    objToCam = objToWorld * worldToCam;
    camToObj = Inverse(objToCam);
    normalObjToCam = normalTransform(objToCam);
    instanceTM = objToWorld;
}

int QRenderInstance::compileGeometry(QuonCore*) {
    return 0;
}

void QRenderInstance::frameEnd(QuonCore*) {}

void QRenderInstance::renderEnd(QuonCore*) {}

int QRenderInstance::getNumGeometrySamples(QuonCore* core) {
    if (!core)
        return 1;
    const QuonSequenceData& seq = core->getSequenceData();
    if (!seq.motionBlurOn)
        return 1;
    // A sample count of 1 or less with motion blur on still gives 1.
    return seq.geometrySamples > 1 ? seq.geometrySamples : 1;
}

int QRenderInstance::fullShade(QuonContext& context, int) {
    LightingContext* lighting = context.lightingContext();
    QRenderMtl* face = lighting ? getQRenderMtl(mtl) : nullptr;
    if (face) {
        int shaded = shadeWithMaterial(*lighting, *face, 1);
        const Vector& a = lighting->resultAlpha;
        context.result.color = lighting->resultColor;
        context.result.transparency = lighting->resultTransparency;
        // The material's alpha colour is averaged to one value: (1, 0.5, 0) gives 0.5.
        context.result.alpha = (a.x + a.y + a.z) / 3.0f;
        return shaded;
    }
    Vector n = normalize(context.shade.shadingNormal);
    Vector d = normalize(context.ray.direction);
    // A head-on hit gives 1 and a grazing one nearly 0. The absolute value shades back-facing
    // normals the same.
    float g = std::fabs(dot(n, d));
    context.result.color = Vector(g, g, g);
    context.result.transparency = Vector();
    context.result.alpha = 1.0f;
    // The grey is mirrored into the lighting context's result record, as shadeWithMaterial fills
    // it on the material path.
    if (lighting) {
        lighting->resultColor = context.result.color;
        lighting->resultTransparency = Vector();
        lighting->resultAlpha = Vector(1.0f, 1.0f, 1.0f);
        lighting->resultFourth = Vector();
    }
    return 1;
}

} // namespace QUtils
