#include "plugins/maskpass/MaskPassResources.h"

namespace maskpass {

namespace {

DialogTemplate aboutDialog() {
    DialogTemplate d;
    d.width = 281;
    d.height = 103;
    d.font = "MS Sans Serif";
    d.fontSize = 8;
    DialogControl text;
    text.id = -1;
    text.kind = DialogControlKind::Static;
    text.text = "MaskPlex Renderelement\n"
                "Pure red, green and blue mattes\n"
                "for up to three object or material IDs\n"
                "in one image.\n"
                "Written for the Quon renderer\n"
                "by the QuonKit developers";
    text.x = 78;
    text.y = 13;
    text.w = 128;
    text.h = 65;
    d.controls.push_back(text);
    return d;
}

} // namespace

const ModuleResources& maskPassResources() {
    static const ModuleResources resources(
        {
            {kDescriptionString, "MaskPass"},
            {kGbufOnString, "GBuf ON"},
            {kGbufIDString, "GBuf ID"},
            {kIsMatIDString, "isMATID"},
        },
        {{kAboutDialog, aboutDialog()}});
    return resources;
}

} // namespace maskpass
