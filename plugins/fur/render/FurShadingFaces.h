#pragma once
// The faces through which the renderer shades a hit on the fur: the surface-properties registry
// (its own face answers 0xFFFF0003), the shade-data face that answers the hit's texture
// coordinates (its own face answers 0xFFFF0002) and the Shadeable face, which shades with the
// render instance's default.
//
// Texture coordinates of a hit on a hair are those of its source face at the hair's root: the
// face's three corner coordinates, blended by the renderer with the root's barycentric
// coordinates. With W generation on, the W of the chosen channel is the position along the
// hair instead, 0 at the root, and a face without coordinates in that channel gets (0, 0, w).
#include "standins/qrender/DefaultShadeData.h"
#include "standins/qrender/Shadeable.h"

namespace QUtils {
class QRenderInstance;
class StaticMeshInfo;
class StaticTransformedMesh;
} // namespace QUtils

constexpr PluginInterfaceID FUR_SURFACE_PROPERTIES_ID = 0xFFFF0003ull;

// A registry whose own face answers FUR_SURFACE_PROPERTIES_ID; other ids search the list.
class FurSurfaceProperties : public PluginBase {
public:
    FurSurfaceProperties() : face_(this) {}

    PluginInterface* findInterface(PluginInterfaceID id) override;

private:
    class Face : public PluginInterface {
    public:
        explicit Face(PluginBase* owner) : owner_(owner) {}
        PluginInterfaceID getInterfaceID() override { return FUR_SURFACE_PROPERTIES_ID; }
        PluginBase* getPluginBase() override { return owner_; }

    private:
        PluginBase* owner_;
    };
    Face face_;
};

// The three corner coordinates of the hit's source face (the context's shade-record face index)
// in a channel; flags are handed to the mesh. With generateW on and channel == wChannel, W
// becomes the hit's hair coordinate and the answer is 1 even without coordinates there.
int furFaceTextureCoords(const QUtils::StaticMeshInfo* mesh, int flags, int generateW, int wChannel,
                         int channel, QUtils::QuonContext& context, QUtils::Vector uvw[3]);

// The shade-data face; its owner sets the fields at each compile.
class FurShadeData : public QUtils::DefaultShadeData {
public:
    FurShadeData() : face_(this) {}

    // The mesh whose texture coordinates the hits take (moving: the start sample's).
    const QUtils::StaticTransformedMesh* mesh = nullptr;
    // The owner's flag bit 0x20, handed to the mesh.
    int texFlags = 0;
    int generateW = 0;
    int wChannel = 0;

    PluginInterface* findInterface(PluginInterfaceID id) override;
    int faceTextureCoords(int channel, QUtils::QuonContext& context,
                          QUtils::Vector uvw[3]) override;

private:
    class Face : public QUtils::DefaultQuonShadeData {
    public:
        explicit Face(PluginBase* owner) : owner_(owner) {}
        PluginBase* getPluginBase() override { return owner_; }

    private:
        PluginBase* owner_;
    };
    Face face_;
};

// Shades a hit with the instance's default shading.
class FurShadeable : public QUtils::Shadeable {
public:
    explicit FurShadeable(QUtils::QRenderInstance* instance) : instance_(instance) {}

    int shadeHit(QUtils::QuonContext& context) override;

private:
    QUtils::QRenderInstance* instance_;
};
