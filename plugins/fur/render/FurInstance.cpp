/*
 * Fur instances take the fur and its renderer object, and read the fur's parameter block for the
 * source node and texture settings. In the static kind, frameBegin places the source node's mesh
 * for the frame, and compileGeometry builds a primitive on that placed mesh, fills its parameters
 * and shade data, builds its faces and registers it with the ray server. renderEnd and the
 * destructor drop the primitive.
 */
#include "plugins/fur/render/FurInstance.h"

#include <new>

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/FurRenderObject.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/qrender/HostConvert.h"
#include "standins/quon/QuonCore.h"

FurInstance::FurInstance(QuonFur& fur, INode* node, QUtils::QuonCore* core, int flags, int moving)
    : shadeable(this), fur_(fur) {
    // movingFlag is set before the base init runs.
    movingFlag = moving;
    init(&fur.renderObject(), node, core, flags);
}

FurInstance::~FurInstance() = default;

FurRenderObject& FurInstance::furRenderObject() {
    return fur_.renderObject();
}

INode* FurInstance::sourceNode(TimeValue t) {
    IParamBlock2* pb = fur_.GetParamBlockByID(fur::kParamsBlock);
    // Without the parameter block there is no source node, and the callers then skip placing and
    // compiling.
    return pb ? pb->GetINode(fur::sourceNode, t) : nullptr;
}

void FurInstance::readTextureSettings(int& generateW, int& wChannel) {
    IParamBlock2* pb = fur_.GetParamBlockByID(fur::kParamsBlock);
    // Without the parameter block both settings read as 0.
    generateW = pb ? pb->GetInt(fur::generateWcoord, instanceTime) : 0;
    wChannel = pb ? readHeldInt(*pb, fur::wChannel, instanceTime) : 0;
}

void FurInstance::placeSource(INode* node, TimeValue t) {
    objToWorld = node->GetObjTMAfterWSM(t);
    Matrix3 worldToCam;
    if (renderCore)
        worldToCam = QUtils::toMatrix3(renderCore->getFrameData().worldToCamera);
    // Object-to-camera is object-to-world followed by world-to-camera. Without a core, worldToCam
    // keeps Matrix3's default value.
    objToCam = objToWorld * worldToCam;
}

QuonFurInstance::QuonFurInstance(QuonFur& fur, INode* node, QUtils::QuonCore* core, int flags)
    : FurInstance(fur, node, core, flags, 0) {}

QuonFurInstance::~QuonFurInstance() {
    // The primitive goes first, while the mesh, shade data and surface properties it points to
    // still exist.
    primitive.reset();
}

void QuonFurInstance::frameBegin(TimeValue t, QUtils::QuonCore* core) {
    QRenderInstance::frameBegin(t, core);
    if (INode* node = sourceNode(t)) {
        placeSource(node, t);
        transformedMesh.init(objToWorld, &furRenderObject().sourceMesh, objToWorld, node->GetMtl(),
                             instanceTM, 0.0f);
    }
    // mesh points at hostMesh whether or not a source node was found; without one, transformedMesh
    // keeps its last placement.
    mesh = &hostMesh;
}

int QuonFurInstance::compileGeometry(QUtils::QuonCore* core) {
    // The last frame's primitive is destroyed before any early return, so a failed compile leaves
    // none.
    primitive.reset();
    if (!sourceNode(instanceTime) || !core)
        return 0;
    primitive.reset(new (std::nothrow) StaticFurPrimitive(&transformedMesh, &surfaceProperties,
                                                          &shadeable, &shadeData));
    if (!primitive)
        return 0;
    readTextureSettings(generateW, wChannel);
    // The parameters must be in the record before buildFaces, because its set-up sizes knot blocks
    // and hair bounds from them.
    readFurParams(&fur(), primitive->parameters, instanceTime);
    shadeData.mesh = &transformedMesh;
    shadeData.texFlags = int(flags & 0x20);
    shadeData.generateW = generateW;
    shadeData.wChannel = wChannel;
    QUtils::RayServer* server = core->getSequenceData().rayServer;
    // Without a ray server the new primitive stays unregistered until the next compile or render
    // end.
    if (!server)
        return 0;
    primitive->setRenderLog(&core->getRenderLog());
    primitive->setSetUpThreads(core->getSequenceData().numThreads);
    // The log and thread count are set before buildFaces, so its set-up can report cut faces and
    // bound the faces on those threads.
    primitive->buildFaces();
    int value = server->getRegistrationValue();
    return server->addStaticPrimitive(primitive.get(), 0, value);
}

void QuonFurInstance::renderEnd(QUtils::QuonCore* core) {
    QRenderInstance::renderEnd(core);
    primitive.reset();
}
