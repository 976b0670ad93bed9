#pragma once
// The dialog resource of a command-panel rollout, its controls laid out top to bottom in the
// panel's width (plugins/common/GeneratedRollouts.h), starting 4 units from the top. A plug-in's
// own layout derives from it and adds its kinds of line; each line moves the cursor down.
#include <string>

#include "standins/host/DialogBuilder.h"

class RolloutLayout {
public:
    explicit RolloutLayout(int height);

    DialogTemplate done() const { return builder_.done(); }

protected:
    // The top of the current line.
    int y() const { return y_; }
    void advance(int units) { y_ += units; }
    void add(int id, DialogControlKind kind, std::string text, int x, int y, int w, int h,
             bool disabled = false);
    // On the current line: an edit at x, w units wide, with its spinner (the next id) to the
    // right of it at the panel's spinner column.
    void editWithSpinner(int edit, int x, int w, bool disabled = false);

private:
    DialogBuilder builder_;
    int y_ = 4;
};
