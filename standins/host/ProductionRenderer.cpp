/*
 * Keeps a single process-wide pointer, not owned and read or written without locking.
 */
#include "standins/host/ProductionRenderer.h"

namespace {
Animatable* productionRenderer = nullptr;
}

Animatable* GetProductionRenderer() {
    return productionRenderer;
}

void SetProductionRenderer(Animatable* renderer) {
    productionRenderer = renderer;
}
