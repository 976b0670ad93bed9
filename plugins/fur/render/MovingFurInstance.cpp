/*
 * Builds the motion-blurred fur for one frame. frameBegin places the source node at sampleCount
 * evenly spaced shutter times and keeps the placed meshes only if every time had a mesh sample.
 * compileGeometry then builds one moving primitive for each consecutive pair of those meshes and
 * registers each with the renderer's ray server. The primitives point into transformedMeshes, so
 * compileGeometry needs frameBegin to run first in the same frame.
 */
#include "plugins/fur/render/MovingFurInstance.h"

#include <new>

#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/render/FurRenderObject.h"
#include "plugins/fur/render/MovingFurPrimitive.h"
#include "standins/host/INode.h"
#include "standins/quon/QuonCore.h"

MovingQuonFurInstance::MovingQuonFurInstance(QuonFur& fur, INode* node, QUtils::QuonCore* core,
                                             int flags)
    : FurInstance(fur, node, core, flags, 1) {}

MovingQuonFurInstance::~MovingQuonFurInstance() {
    freePrimitives();
    transformedMeshes.reset();
}

void MovingQuonFurInstance::freePrimitives() {
    primitives.clear();
    primitiveCount = 0;
}

void MovingQuonFurInstance::frameBegin(TimeValue t, QUtils::QuonCore* core) {
    QRenderInstance::frameBegin(t, core);
    FurRenderObject& ro = furRenderObject();
    // sampleCount is at least 2 so there is at least one pair. A renderer object holding more than
    // one mesh sample overrides it.
    sampleCount = getNumGeometrySamples(core);
    if (sampleCount < 2)
        sampleCount = 2;
    if (ro.meshSampleCount > 1)
        sampleCount = ro.meshSampleCount;
    // The last frame's meshes go first, so a frame whose placement fails keeps none.
    transformedMeshes.reset();
    INode* node = sourceNode(t);
    if (node && core) {
        const QUtils::QuonFrameData& frame = core->getFrameData();
        const double s = frame.intervalStart, e = frame.intervalEnd;
        placeSource(node, furTimeFromDouble(s));
        std::unique_ptr<QUtils::StaticTransformedMesh[]> meshes(
            new (std::nothrow) QUtils::StaticTransformedMesh[size_t(sampleCount)]);
        bool complete = meshes != nullptr;
        for (int i = 0; complete && i < sampleCount; ++i) {
            // Times are spread over the shutter from its start to its end. With 3 samples, f is 0,
            // 0.5 and 1.
            double f = double(i) / double(sampleCount - 1);
            TimeValue ti = furTimeFromDouble(s + (e - s) * f);
            Matrix3 m = node->GetObjTMAfterWSM(ti);
            QUtils::StaticMeshInfo* sample = ro.meshSampleAt(ti);
            if (!sample)
                complete = false; // no samples this frame: no geometry either
            else
                meshes[size_t(i)].init(m, sample, m, node->GetMtl(), instanceTM, float(f));
        }
        // A failed allocation or any missing sample leaves transformedMeshes empty, and
        // compileGeometry then builds nothing.
        if (complete)
            transformedMeshes = std::move(meshes);
    }
    mesh = &hostMesh;
}

int MovingQuonFurInstance::compileGeometry(QUtils::QuonCore* core) {
    // Primitives from a previous compile are freed first, so compiling again does not register
    // twice.
    freePrimitives();
    if (!sourceNode(instanceTime) || !core || !transformedMeshes)
        return 0;
    QUtils::RayServer* server = core->getSequenceData().rayServer;
    if (!server)
        return 0;
    // There is one primitive per pair of consecutive meshes. With 3 samples the pairs span times
    // (0, 0.5) and (0.5, 1).
    const int count = sampleCount - 1;
    primitives.reserve(size_t(count));
    for (int d = 0; d < count; ++d) {
        float time0 = float(d) / float(sampleCount - 1);
        float time1 = float(d + 1) / float(sampleCount - 1);
        std::unique_ptr<MovingFurPrimitive> p(new (std::nothrow) MovingFurPrimitive(
            this, &transformedMeshes[size_t(d)], time0, &transformedMeshes[size_t(d) + 1], time1,
            &surfaceProperties, &shadeable));
        if (!p)
            continue; // nothing registered for this pair
        readTextureSettings(generateW, wChannel);
        readFurParams(&fur(), p->parameters, instanceTime);
        // texFlags keeps only bit 0x20 of the flags, so it is 0 or 32.
        p->shadeData.texFlags = int(flags & 0x20);
        p->shadeData.generateW = generateW;
        p->shadeData.wChannel = wChannel;
        p->setRenderLog(&core->getRenderLog());
        p->setSetUpThreads(core->getSequenceData().numThreads);
        p->buildFaces();
        int value = server->getRegistrationValue();
        server->addMovingPrimitive(p.get(), 0, value);
        primitives.push_back(std::move(p));
    }
    // primitiveCount counts only the primitives that were built and registered, not the pairs
    // skipped on failed allocation.
    primitiveCount = int(primitives.size());
    return primitiveCount;
}

void MovingQuonFurInstance::renderEnd(QUtils::QuonCore* core) {
    QRenderInstance::renderEnd(core);
    transformedMeshes.reset();
    freePrimitives();
}
