/*
 * Returns the first attached interface whose id matches, skipping null entries.
 */
#include "standins/host/ShadeContext.h"

BaseInterface* ShadeContext::GetIInterface(Interface_ID id) const {
    for (BaseInterface* i : interfaces_)
        if (i && i->GetID() == id)
            return i;
    return nullptr;
}
