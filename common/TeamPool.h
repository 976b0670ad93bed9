#pragma once
// Thread teams kept from one job to the next. Starting a team's threads costs more than many a
// short job (a millisecond and more for eight threads where the system is virtualised: a
// fur's set-up bounds all its faces in less than that), so renders and one-off loops borrow a
// team here and give it back. A team's slots stay with its threads for as long as it is kept,
// so work a thread did in one job (memory it allocated) is still its own in the next.
#include <memory>

#include "common/ThreadTeam.h"

class TeamLease {
public:
    // A kept team of `threads` threads in all (the caller among them, as ThreadTeam counts
    // them), or a new one when none is free.
    explicit TeamLease(unsigned threads);
    // The team goes back to be kept (a few at most), or is ended.
    ~TeamLease();
    TeamLease(const TeamLease&) = delete;
    TeamLease& operator=(const TeamLease&) = delete;

    ThreadTeam& team() { return *team_; }

private:
    std::unique_ptr<ThreadTeam> team_;
};
