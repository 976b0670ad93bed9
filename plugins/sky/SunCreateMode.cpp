/*
 * Creates the sun interactively through the shared targeted creation mode. It supplies the new
 * object through the sun's class descriptor, switches the sun on once it and its target are
 * placed, and at the end redraws the views and asks whether to put a sky into the environment.
 * There is one static mode, which the descriptor pushes and deletes.
 */
#include "plugins/sky/SunCreateMode.h"

#include "plugins/sky/QuonSky.h"
#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SkyClassDescs.h"
#include "standins/host/Interface.h"
#include "standins/host/MessageBox.h"
#include "standins/host/ViewExp.h"

namespace {

constexpr DWORD kHideLightsBit = 4;

} // namespace

QuonSunCreateMode& theQuonSunCreateMode() {
    static QuonSunCreateMode mode;
    return mode;
}

QuonSunCreateMode::QuonSunCreateMode()
    : TargetedCreateMode({kHideLightsBit, COLOR_LIGHT_OBJ, kCreateSunUndoText}) {}

QuonSun* QuonSunCreateMode::sunObject() const {
    return static_cast<QuonSun*>(object());
}

Object* QuonSunCreateMode::createObject() {
    // Goes through the descriptor with loading FALSE, so the sun is made as a new object rather
    // than one being read from a file.
    return static_cast<QuonSun*>(static_cast<ReferenceMaker*>(GetQuonSunDesc()->Create(FALSE)));
}

void QuonSunCreateMode::placed(INode* node, INode* target) {
    sunObject()->SetUseLight(1);
    // Both are selected while the drag aims the sun; the release leaves the sun alone selected.
    Interface* ip = GetCOREInterface();
    ip->SelectNode(node);
    ip->SelectNode(target, 0);
}

void QuonSunCreateMode::finishing() {
    Interface* ip = GetCOREInterface();
    // Redraws first so the new sun is visible behind the modal question.
    ip->RedrawViews(ip->GetTime());
    if (MessageBox(ip->GetMainWindow(),
                   "Would you like to automatically add a QuonSky environment map?", "Quon Sun",
                   MB_YESNO) == IDYES)
        addSkyToEnvironment();
}
