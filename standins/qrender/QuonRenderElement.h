#pragma once
// The renderer library's services for render elements built on its colour-element template:
// the enabled switch as the renderer keeps it (parameter 0 of the element's block) and the
// element's own rollout in the render dialog.
#include "standins/host/RenderElement.h"

class QuonRenderElement {
public:
    // Parameter 0 (`enabled`) of the element's first block, at time 0; nothing without a block.
    static void SetEnabled(IRenderElement* element, BOOL enabled);
    // FALSE without a block.
    static BOOL IsEnabled(IRenderElement* element);
    // The renderer face's answer: the same switch.
    static int isEnabled(IRenderElement* element);
    // The renderer's rollout for the element: a dialog holding the element (SetThing replaces
    // it) and answering the element's class id; none without an element.
    static SFXParamDlg* CreateParamDialog(IRenderElement* element, IRendParams* ip);
};
