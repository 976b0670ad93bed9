#pragma once
// The render environment of the scene: the map in the environment slot and the switch that
// makes rendering use it. ResetScene does not touch them; tests clear them themselves.
#include "standins/host/WinTypes.h"

class Texmap;

Texmap* GetEnvironmentMap();
// Puts map (or none) into the slot; the slot does not own the map.
void SetEnvironmentMap(Texmap* map);
BOOL GetUseEnvironmentMap();
void SetUseEnvironmentMap(BOOL on);
