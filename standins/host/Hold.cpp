/*
 * Implements the undo hold; theHold is the single instance the host code shares.
 */
#include "standins/host/Hold.h"

Hold theHold;

void Hold::Put(RestoreObj* r) {
    std::unique_ptr<RestoreObj> owned(r);
    if (Holding())
        pending_.push_back(std::move(owned));
}

void Hold::Accept(const char* name) {
    // An unmatched call does nothing, and inner calls only lower the depth.
    if (depth_ == 0 || --depth_ > 0)
        return;
    entries_.push_back(name ? name : "");
    pending_.clear();
}

void Hold::Cancel() {
    if (depth_ == 0 || --depth_ > 0)
        return;
    auto undo = std::move(pending_);
    pending_.clear();
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        (*it)->Restore(1);
}

void Hold::Reset() {
    depth_ = 0;
    suspended_ = 0;
    pending_.clear();
    entries_.clear();
}
