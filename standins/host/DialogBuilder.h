#pragma once
// Builds a dialog description (standins/host/DialogTemplate.h) control by control, in the
// host's dialog font, "MS Sans Serif" at 8 points. The plug-ins' dialog resources and the
// templates generated from parameter blocks are all made with it.
#include <string>

#include "standins/host/DialogTemplate.h"

class DialogBuilder {
public:
    // An untitled dialog `width` by `height` dialog units, with no controls yet.
    DialogBuilder(int width, int height);

    DialogBuilder& title(std::string text);
    DialogBuilder& height(int h);
    // A control at (x, y), w by h units, enabled unless `disabled`; a label has id -1.
    DialogBuilder& add(int id, DialogControlKind kind, std::string text, int x, int y, int w, int h,
                       bool disabled = false);
    DialogBuilder& add(DialogControl c);

    const DialogTemplate& dialog() const { return d_; }
    DialogTemplate done() const { return d_; }

private:
    DialogTemplate d_;
};
