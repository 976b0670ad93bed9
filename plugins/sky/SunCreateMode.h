#pragma once
// Creating the sun in the viewports with the mouse (plugins/common/TargetedCreateMode.h): a
// press places the sun and its target at the same point, switched on, dragging moves the
// target, and the release offers to put a sky into the environment slot before the creation
// becomes one undo entry.
#include "plugins/common/TargetedCreateMode.h"

class QuonSun;

inline constexpr const char* kCreateSunUndoText = "Create QuonSun";

class QuonSunCreateMode final : public TargetedCreateMode {
public:
    QuonSunCreateMode();

    QuonSun* sunObject() const;
    INode* sunNode() const { return objectNode(); }

private:
    Object* createObject() override;
    void placed(INode* node, INode* target) override;
    void finishing() override;
};

QuonSunCreateMode& theQuonSunCreateMode();
