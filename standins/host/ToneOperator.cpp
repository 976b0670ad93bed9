/*
 * Only the tone-operator id resolves, always to one static object.
 */
#include "standins/host/ToneOperator.h"

BaseInterface* GetCOREInterface(Interface_ID id) {
    static ToneOperatorInterface toneOperators;
    if (id == TONE_OPERATOR_INTERFACE)
        return &toneOperators;
    return nullptr;
}
