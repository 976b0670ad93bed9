/*
 * Two file-scope variables hold the slot and the switch. They start as null and FALSE and keep
 * whatever was last set.
 */
#include "standins/host/Environment.h"

namespace {

Texmap* environmentMap = nullptr;
BOOL useEnvironmentMap = FALSE;

} // namespace

Texmap* GetEnvironmentMap() {
    return environmentMap;
}

void SetEnvironmentMap(Texmap* map) {
    environmentMap = map;
}

BOOL GetUseEnvironmentMap() {
    return useEnvironmentMap;
}

void SetUseEnvironmentMap(BOOL on) {
    useEnvironmentMap = on;
}
