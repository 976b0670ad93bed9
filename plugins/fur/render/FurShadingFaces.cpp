/*
 * Exposes the fur's surface-properties and shade-data interfaces to the renderer, supplies texture
 * coordinates for a hit face, and forwards the shading of a hit to its render instance.
 */
#include "plugins/fur/render/FurShadingFaces.h"

#include "standins/qrender/QRenderInstance.h"
#include "standins/qrender/StaticMeshInfo.h"
#include "standins/qrender/StaticTransformedMesh.h"
#include "standins/quon/QuonContext.h"

PluginInterface* FurSurfaceProperties::findInterface(PluginInterfaceID id) {
    if (id == FUR_SURFACE_PROPERTIES_ID)
        return &face_;
    return PluginBase::findInterface(id);
}

int furFaceTextureCoords(const QUtils::StaticMeshInfo* mesh, int flags, int generateW, int wChannel,
                         int channel, QUtils::QuonContext& context, QUtils::Vector uvw[3]) {
    Point3 c[3];
    // The corners come from the hit's face index in the source mesh; a null mesh counts as having
    // no coordinates.
    int present = mesh ? mesh->getTexCoords(c, channel, context.shade.faceIndex, flags) : 0;
    if (!present)
        c[0] = c[1] = c[2] = Point3(0.0f, 0.0f, 0.0f);
    // In the w channel, each corner's z becomes the hit's coordinate along the hair, and the
    // channel is reported present even when the mesh has no coordinates there.
    if (generateW && channel == wChannel) {
        for (Point3& p : c)
            p.z = context.shade.w;
        present = 1;
    }
    for (int i = 0; i < 3; ++i)
        uvw[i] = QUtils::Vector(c[i].x, c[i].y, c[i].z);
    return present;
}

PluginInterface* FurShadeData::findInterface(PluginInterfaceID id) {
    if (id == QUtils::DEFAULT_QUON_SHADE_DATA_ID)
        return &face_;
    return PluginBase::findInterface(id);
}

int FurShadeData::faceTextureCoords(int channel, QUtils::QuonContext& context,
                                    QUtils::Vector uvw[3]) {
    return furFaceTextureCoords(mesh ? mesh->getMeshInfo() : nullptr, texFlags, generateW, wChannel,
                                channel, context, uvw);
}

int FurShadeable::shadeHit(QUtils::QuonContext& context) {
    // Without an instance nothing is shaded and 0 is returned.
    return instance_ ? instance_->fullShade(context, 0) : 0;
}
