/*
 * Wraps a dialog builder at the command panel's width and forwards controls to it. editWithSpinner
 * lays an edit and its spinner on the current line at the shared 12-unit field height.
 */
#include "plugins/common/RolloutLayout.h"

#include <utility>

#include "plugins/common/GeneratedRollouts.h"

namespace {

constexpr int kSpinnerX = 93;
constexpr int kSpinnerWidth = 8;
constexpr int kFieldHeight = 12;

} // namespace

RolloutLayout::RolloutLayout(int height) : builder_(COMMAND_PANEL_ROLLOUT_WIDTH, height) {}

void RolloutLayout::add(int id, DialogControlKind kind, std::string text, int x, int y, int w,
                        int h, bool disabled) {
    builder_.add(id, kind, std::move(text), x, y, w, h, disabled);
}

void RolloutLayout::editWithSpinner(int edit, int x, int w, bool disabled) {
    add(edit, DialogControlKind::Edit, "", x, y_, w, kFieldHeight, disabled);
    // The spinner takes id edit+1, so that id must stay free. For example, edit 200 gets spinner
    // 201 at x 93, 8 units wide.
    add(edit + 1, DialogControlKind::Spinner, "", kSpinnerX, y_, kSpinnerWidth, kFieldHeight,
        disabled);
}
