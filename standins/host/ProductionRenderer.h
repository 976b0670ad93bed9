#pragma once
// The renderer the host renders with: plug-ins ask it for interfaces by Interface_ID. None
// until one is set.
class Animatable;

Animatable* GetProductionRenderer();
// The host's choice of renderer (not owned); none clears it.
void SetProductionRenderer(Animatable* renderer);
