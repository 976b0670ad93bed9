#pragma once
// Class descriptors with parameter blocks. The descriptor knows the parameter-block
// descriptors of its class (they register themselves when constructed), makes an object's
// automatic blocks (MakeAutoParamBlocks: one block a descriptor flagged P_AUTO_CONSTRUCT, put
// into the owner's reference named by the descriptor), and opens and closes the automatic
// rollouts of blocks flagged P_AUTO_UI (BeginEditParams / EndEditParams: one parameter map a
// block, from the module's dialog resource, with the descriptor's user dialog procedure).
//
// The rollouts it opens are the interface's open rollouts, so they are found through the
// descriptor (GetParamMap) and through the interface alike.
#include "standins/host/ClassDesc.h"
#include "standins/host/IParamMap2.h"

class ReferenceMaker;

class ClassDesc2 : public ClassDesc {
public:
    ~ClassDesc2() override;

    int NumParamBlockDescs();
    ParamBlockDesc2* GetParamBlockDesc(int i);
    ParamBlockDesc2* GetParamBlockDescByID(BlockID id);
    ParamBlockDesc2* GetParamBlockDescByName(const char* name);
    void AddParamBlockDesc(ParamBlockDesc2* pbd);
    void RemoveParamBlockDesc(ParamBlockDesc2* pbd);

    // Makes the owner's automatic parameter blocks with their defaults.
    void MakeAutoParamBlocks(ReferenceMaker* owner);

    // Opens the automatic rollouts of obj's blocks (the user procedures get WM_INITDIALOG
    // at the interface's current time).
    void BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* prev);
    // Closes them.
    void EndEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG flags, Animatable* next);

    // The open map of a block descriptor, or none.
    IParamMap2* GetParamMap(ParamBlockDesc2* pbd, MapID id = 0);
    // Asks the open maps (of one descriptor, or all) to redraw a parameter (-1: all).
    void InvalidateUI();
    void InvalidateUI(ParamBlockDesc2* pbd, ParamID id = -1);
    void SetUserDlgProc(ParamBlockDesc2* pbd, ParamMap2UserDlgProc* proc = nullptr);
    // Sets all of the owner's blocks back to their defaults.
    void Reset(ReferenceMaker* owner, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
};
