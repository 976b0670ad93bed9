#pragma once
// What the renderer library does for plug-ins' parameter blocks: it prepares descriptors
// (initPBlockDesc, once a descriptor before its first block) and generates dialog templates
// with a control per parameter (Pb2TemplateGenerator). Both keep a record for tests.
#include "standins/host/DialogTemplate.h"
#include "standins/host/WinTypes.h"

class IParamBlock2;
class ParamBlockDesc2;

namespace QUtils {

// Prepares a descriptor for the renderer's own use of its blocks.
void initPBlockDesc(ParamBlockDesc2* desc);
// How often initPBlockDesc has been called with desc in this process.
int initPBlockDescCalls(const ParamBlockDesc2* desc);

class Pb2TemplateGenerator {
public:
    // A template `width` dialog units wide titled `title`: for every parameter of the block that
    // has a control, a label with its internal name and its controls (a spinner's edit and
    // spinner, a check box, radio buttons, a custom button for nodes, maps and materials, a
    // colour swatch), one row each, top to bottom in the block's order. None without a block.
    static DLGTEMPLATE* GenerateTemplate(IParamBlock2* pb, const MCHAR* title, int width);
    // The same followed by count extra controls, one row each.
    static DLGTEMPLATE* GenerateTemplateEx(IParamBlock2* pb, const MCHAR* title, int width,
                                           const DialogControl* extra, int count);
    // Frees a generated template.
    static void ReleaseDlgTemplate(DLGTEMPLATE* tmpl);
    // Templates generated and not yet released.
    static int OutstandingTemplates();
};

} // namespace QUtils
