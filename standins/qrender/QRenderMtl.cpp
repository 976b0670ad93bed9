#include "standins/qrender/QRenderMtl.h"

#include "standins/host/MtlBase.h"
#include "standins/host/ShadeContext.h"
#include "standins/qrender/QuonShadeContext.h"
#include "standins/quon/ShadingInterfaces.h"

namespace QUtils {

QRenderMtl* getQRenderMtl(Mtl* mtl) {
    return mtl ? static_cast<QRenderMtl*>(mtl->GetInterface(QRENDER_MTL_INTERFACE)) : nullptr;
}

int shadeWithMaterial(LightingContext& context, QRenderMtl& mtl, int indirect) {
    context.resultColor = Vector();
    context.resultTransparency = Vector(1.0f, 1.0f, 1.0f);
    context.resultAlpha = Vector();
    context.resultFourth = Vector();
    BSDFSampler* bsdf = mtl.newBSDF(&context, 0);
    if (!bsdf)
        return 0;
    if (BRDFSampler* brdf = bsdf->getBRDF(0)) {
        brdf->shade(context, indirect);
        // The light loop: each light's samples through the BRDF's eval, after their shadow
        // rays. A BRDF that keeps out of it on some rays answers black there.
        context.resultColor = context.resultColor + context.directLight(*brdf);
    }
    mtl.deleteBSDF(&context, bsdf);
    return 1;
}

void QRenderMtl::shade(ShadeContext& sc) {
    QuonShadeContextData* data = quonShadeContextData(sc);
    LightingContext* context = data ? data->context : nullptr;
    if (!context || !shadeWithMaterial(*context, *this, 1)) {
        sc.out.c = Color(0.0f, 0.0f, 0.0f);
        sc.out.t = Color(0.0f, 0.0f, 0.0f);
        return;
    }
    const Vector& c = context->resultColor;
    const Vector& t = context->resultTransparency;
    sc.out.c = Color(c.x, c.y, c.z);
    sc.out.t = Color(t.x, t.y, t.z);
}

} // namespace QUtils
