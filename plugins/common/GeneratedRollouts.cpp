/*
 * Both functions turn a parameter block into a rollout the same way. The renderer library
 * generates a dialog template from the block at the panel's width, and the host builds the
 * parameter map from that template. The template is then released. A missing template gives a null
 * result.
 */
#include "plugins/common/GeneratedRollouts.h"

#include "plugins/common/PluginEntry.h"
#include "standins/qrender/ParamBlockServices.h"

using QUtils::Pb2TemplateGenerator;

IParamMap2* createMaterialEditorRollout(IParamBlock2* pb, const MCHAR* title, IMtlParams* imp,
                                        HWND parent, ParamMap2UserDlgProc* proc) {
    DLGTEMPLATE* tmpl =
        Pb2TemplateGenerator::GenerateTemplate(pb, title, MATERIAL_EDITOR_ROLLOUT_WIDTH);
    // Without a template there is nothing to build or release.
    if (!tmpl)
        return nullptr;
    IParamMap2* map = CreateMParamMap2(0, pb, imp, hInstance, parent, nullptr, nullptr, tmpl, title,
                                       0, proc, nullptr, GENERATED_ROLLOUT_CATEGORY);
    // Released whether or not the map was made, so no template stays held on either path.
    Pb2TemplateGenerator::ReleaseDlgTemplate(tmpl);
    return map;
}

IParamMap2* createCommandPanelRollout(IParamBlock2* pb, const MCHAR* title, Interface* ip,
                                      ParamMap2UserDlgProc* proc,
                                      const DialogControl* extraControls, int extraCount) {
    // extraCount entries of extraControls are handed to the generator along with the block.
    DLGTEMPLATE* tmpl = Pb2TemplateGenerator::GenerateTemplateEx(
        pb, title, COMMAND_PANEL_ROLLOUT_WIDTH, extraControls, extraCount);
    if (!tmpl)
        return nullptr;
    IParamMap2* map = CreateCPParamMap2(0, pb, ip, hInstance, tmpl, title, 0, proc, nullptr,
                                        GENERATED_ROLLOUT_CATEGORY);
    Pb2TemplateGenerator::ReleaseDlgTemplate(tmpl);
    return map;
}
