/*
 * Hands a descriptor to initPBlockDesc at most once, guarded by a flag.
 */
#include "plugins/common/ParamBlockPreparation.h"

#include "standins/qrender/ParamBlockServices.h"

void PreparedParamBlockDesc::prepare() {
    if (prepared_)
        return;
    QUtils::initPBlockDesc(&desc_);
    prepared_ = 1;
}
