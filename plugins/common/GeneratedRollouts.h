#pragma once
// Rollouts built from templates that the renderer library generates from a parameter block:
// 217 dialog units wide in the material editor, 108 in the command panel, both in rollout
// category 4000 with map id 0 and flags 0. The template is handed back once the map is made.
#include "standins/host/DialogTemplate.h"
#include "standins/host/IParamMap2.h"

class Interface;

constexpr int MATERIAL_EDITOR_ROLLOUT_WIDTH = 217;
constexpr int COMMAND_PANEL_ROLLOUT_WIDTH = 108;
constexpr int GENERATED_ROLLOUT_CATEGORY = 4000;

// The material editor's rollout of pb.
IParamMap2* createMaterialEditorRollout(IParamBlock2* pb, const MCHAR* title, IMtlParams* imp,
                                        HWND parent, ParamMap2UserDlgProc* proc);
// The command panel's rollout of pb, with extra controls after the parameters' own.
IParamMap2* createCommandPanelRollout(IParamBlock2* pb, const MCHAR* title, Interface* ip,
                                      ParamMap2UserDlgProc* proc,
                                      const DialogControl* extraControls = nullptr,
                                      int extraCount = 0);
