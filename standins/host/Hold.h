#pragma once
// The host's undo hold: changes made between Begin and Accept become one undo entry named by
// Accept; Cancel undoes them at once (each restore object, newest first) and keeps no entry.
// While suspended (counted), nothing is recorded. Holds nest: only the outermost Accept or
// Cancel ends the hold.
#include <memory>
#include <string>
#include <vector>

class RestoreObj {
public:
    virtual ~RestoreObj() = default;
    // Undoes the change.
    virtual void Restore(int isUndo) = 0;
};

class Hold {
public:
    void Begin() { ++depth_; }
    // Records a change (taken over; dropped when nothing holds or the hold is suspended).
    void Put(RestoreObj* r);
    void Accept(const char* name);
    void Cancel();
    void Suspend() { ++suspended_; }
    void Resume() {
        if (suspended_ > 0)
            --suspended_;
    }
    int Holding() const { return depth_ > 0 && suspended_ == 0; }
    int IsSuspended() const { return suspended_ > 0; }

    // The names of the accepted entries, oldest first (for tests).
    const std::vector<std::string>& Entries() const { return entries_; }
    // Forgets every entry and pending change.
    void Reset();

private:
    int depth_ = 0;
    int suspended_ = 0;
    std::vector<std::unique_ptr<RestoreObj>> pending_;
    std::vector<std::string> entries_;
};

extern Hold theHold;
