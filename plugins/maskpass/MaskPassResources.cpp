/*
 * Supplies the matte library's resources as one function-local static built on the first call:
 * four display strings by id and the About dialog, whose single static text control has id -1.
 */
#include "plugins/maskpass/MaskPassResources.h"

#include "standins/host/DialogBuilder.h"

namespace maskpass {

namespace {

DialogTemplate aboutDialog() {
    return DialogBuilder(281, 103)
        .add(-1, DialogControlKind::Static,
             "MaskPlex Renderelement\n"
             "Pure red, green and blue mattes\n"
             "for up to three object or material IDs\n"
             "in one image.\n"
             "Written for the Quon renderer\n"
             "by the QuonKit developers",
             78, 13, 128, 65)
        .done();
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
    // Later calls return the same object, so references to it stay valid.
    return resources;
}

} // namespace maskpass
