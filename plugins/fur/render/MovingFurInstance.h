#pragma once
// The fur render instance with motion blur: at frame begin it places the source node at
// sampleCount times across the shutter (at least 2; as many as the renderer object holds mesh
// samples when it holds more than one), each with the mesh sample nearest that time, and at
// compile it builds one moving fur primitive per pair of consecutive placements. Without mesh
// samples (the source failed to evaluate) it builds no geometry that frame.
#include <memory>
#include <vector>

#include "plugins/fur/render/FurInstance.h"

class MovingFurPrimitive;

class MovingQuonFurInstance final : public FurInstance {
public:
    MovingQuonFurInstance(QuonFur& fur, INode* node, QUtils::QuonCore* core, int flags);
    ~MovingQuonFurInstance() override;

    void frameBegin(TimeValue t, QUtils::QuonCore* core) override;
    // primitiveCount moving primitives registered; 0 without a source node or mesh samples.
    int compileGeometry(QUtils::QuonCore* core) override;
    void renderEnd(QUtils::QuonCore* core) override;

    int sampleCount = 0;
    // sampleCount placed meshes while the frame has them, else none.
    std::unique_ptr<QUtils::StaticTransformedMesh[]> transformedMeshes;
    Mesh hostMesh;
    int generateW = 0;
    int wChannel = 0;
    int primitiveCount = 0;
    std::vector<std::unique_ptr<MovingFurPrimitive>> primitives;

private:
    void freePrimitives();
};
