/*
 * Keeps a process-wide list of (proc, param, code) registrations. A broadcast walks a snapshot of
 * the list, so callbacks may register or unregister during it.
 */
#include "standins/host/Notification.h"

#include <algorithm>
#include <vector>

namespace {

struct Registration {
    NOTIFYPROC proc;
    void* param;
    int code;
    bool operator==(const Registration&) const = default;
};

std::vector<Registration>& registrations() {
    static std::vector<Registration> r;
    return r;
}

} // namespace

void RegisterNotification(NOTIFYPROC proc, void* param, int code) {
    auto& r = registrations();
    const Registration reg{proc, param, code};
    // Null procs are never stored, and a repeated triple is stored once.
    if (proc && std::find(r.begin(), r.end(), reg) == r.end())
        r.push_back(reg);
}

void UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
    auto& r = registrations();
    // Removes only the exact triple; an unknown triple changes nothing.
    r.erase(std::remove(r.begin(), r.end(), Registration{proc, param, code}), r.end());
}

void BroadcastNotification(int code) {
    // The copy keeps registrations added during this broadcast from being called in it, and
    // erasures cannot disturb the loop.
    const std::vector<Registration> now = registrations();
    for (const Registration& reg : now) {
        if (reg.code != code)
            continue;
        auto& r = registrations();
        // Checked against the live list, so a registration removed by an earlier callback in this
        // broadcast is skipped.
        if (std::find(r.begin(), r.end(), reg) != r.end())
            reg.proc(reg.param, code);
    }
}
