#pragma once
// A piece of a render pass that one thread runs from its start to its end (the render driver
// makes each row of a pass one unit), so that shared structures filled during the pass can
// fill it the same way on any number of threads: what a unit adds stays with the unit (its own
// later work sees it), and is handed to the structure when the unit ends, tagged with the pass
// and the unit's index; the structure takes it in when the pass is over, in the order of the
// units, never in the order the threads finished them.
//
// The unit being run is the calling thread's (current()); while it runs, a structure may attach
// a part to it (what the unit added to that structure). Ending the unit closes its parts in the
// order they were attached; a structure outlives every unit that holds a part of it.
#include <memory>
#include <utility>
#include <vector>

namespace QUtils {

class WorkUnit {
public:
    class Part {
    public:
        virtual ~Part() = default;
        // The unit ends: the part hands what it holds to its structure. Throws nothing.
        virtual void close(const WorkUnit& unit) noexcept = 0;
    };

    // A pass number, greater than every one answered before in this process.
    static long long newPass();
    // The unit the calling thread runs, or null outside units.
    static WorkUnit* current();

    // Runs unit `index` of `pass` on the calling thread until destroyed (units nest: the
    // outer one is current again afterwards).
    WorkUnit(long long pass, int index);
    ~WorkUnit();
    WorkUnit(const WorkUnit&) = delete;
    WorkUnit& operator=(const WorkUnit&) = delete;

    long long pass() const { return pass_; }
    int index() const { return index_; }
    // The part that `owner` attached, or null.
    Part* part(const void* owner) const;
    // Attaches `owner`'s part (one an owner; may throw std::bad_alloc, the part is then freed).
    void attach(const void* owner, std::unique_ptr<Part> part);

private:
    long long pass_;
    int index_;
    WorkUnit* outer_;
    std::vector<std::pair<const void*, std::unique_ptr<Part>>> parts_;
};

} // namespace QUtils
