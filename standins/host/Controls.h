#pragma once
// The host's custom controls and the system's common controls, initialised by plug-in entry
// functions. Nothing is drawn here; the calls are counted so tests can see them.
#include "standins/host/WinTypes.h"

void InitCustomControls(HINSTANCE hInst);
void InitCommonControls();

namespace ControlsRecord {
int CustomControlsInits();
int CommonControlsInits();
HINSTANCE LastCustomControlsInstance();
void Clear();
} // namespace ControlsRecord
