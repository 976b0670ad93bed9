#pragma once
// The lookup tree's two-pointer partition, and the same partition on several threads with the
// elements in exactly the order the one-thread form leaves them. The order matters: later
// splits that halve a list by count, and the first-sample rules of the tree, read it.
//
// The one-thread form scans from the front; an element that belongs right is swapped with the
// last unfinished one, which is looked at next. Let S be the number of left elements: the
// front region [0, S) ends up holding them, the back region [S, n) the right ones. The i-th
// right element of the front region (in order) trades places with the i-th left element of the
// back region (counted from the end) and lands one place below the (i-1)-th traded left element
// (below the end for the first). The element at S, when it is a right one, lands one place
// below the last traded left element (below the end when none is traded); every other right
// element of the back region moves down by one place. Every place follows from counts and
// prefix sums, which is what the threaded form computes.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/ThreadTeam.h"

// Partitions list[0..n) so that the elements for which goesRight is false come first; answers
// their number.
template <class T, class GoesRight> int twoPointerPartition(T* list, int n, GoesRight goesRight) {
    int front = 0;
    int back = n - 1;
    while (front <= back) {
        if (goesRight(list[front])) {
            std::swap(list[front], list[back]);
            --back;
        } else {
            ++front;
        }
    }
    return front;
}

// twoPointerPartition on the team's threads, with `scratch` room for n elements. The result,
// order included, is the one of twoPointerPartition.
template <class T, class GoesRight>
int orderedParallelPartition(T* list, int n, GoesRight goesRight, T* scratch, ThreadTeam& team) {
    const size_t parts = 8 * static_cast<size_t>(team.size());
    const auto size = static_cast<size_t>(n);
    const size_t span = std::max<size_t>(1, (size + parts - 1) / parts);
    const size_t chunks = (size + span - 1) / span;
    const auto inParallel = [&team](size_t count, auto&& job) { team.run(count, job); };

    // The number of left elements.
    std::vector<size_t> lefts(chunks, 0);
    inParallel(chunks, [&](size_t c) {
        size_t count = 0;
        for (size_t i = c * span, end = std::min(size, i + span); i < end; ++i)
            count += goesRight(list[i]) ? 0 : 1;
        lefts[c] = count;
    });
    size_t S = 0;
    for (size_t c : lefts)
        S += c;

    // Right elements of the front region [0, S) and left ones of the back region [S, n), the
    // back read from the end, counted in `chunks` parts of each region.
    const size_t frontSpan = std::max<size_t>(1, (S + chunks - 1) / chunks);
    const size_t backSpan = std::max<size_t>(1, (size - S + chunks - 1) / chunks);
    std::vector<size_t> frontRights(chunks + 1, 0);
    std::vector<size_t> backLefts(chunks + 1, 0);
    const auto frontPart = [&](size_t c, size_t& first, size_t& end) {
        first = std::min(S, c * frontSpan);
        end = std::min(S, first + frontSpan);
    };
    // Back part c covers positions (last, top] downwards: top = n - 1 - c * backSpan.
    const auto backPart = [&](size_t c, size_t& top, size_t& count) {
        const size_t done = std::min(size - S, c * backSpan);
        count = std::min(size - S - done, backSpan);
        top = size - 1 - done;
    };
    inParallel(2 * chunks, [&](size_t job) {
        size_t count = 0;
        if (job < chunks) {
            size_t first, end;
            frontPart(job, first, end);
            for (size_t i = first; i < end; ++i)
                count += goesRight(list[i]) ? 1 : 0;
            frontRights[job + 1] = count;
        } else {
            size_t top, length;
            backPart(job - chunks, top, length);
            for (size_t k = 0; k < length; ++k)
                count += goesRight(list[top - k]) ? 0 : 1;
            backLefts[job - chunks + 1] = count;
        }
    });
    for (size_t c = 0; c < chunks; ++c) {
        frontRights[c + 1] += frontRights[c];
        backLefts[c + 1] += backLefts[c];
    }
    const size_t traded = frontRights[chunks]; // equals backLefts[chunks]
    if (S == size)
        return static_cast<int>(S); // all left: nothing moves

    // Where the traded elements are, in order.
    std::vector<size_t> frontPlaces(traded);
    std::vector<size_t> backPlaces(traded);
    inParallel(2 * chunks, [&](size_t job) {
        if (job < chunks) {
            size_t first, end;
            frontPart(job, first, end);
            size_t at = frontRights[job];
            for (size_t i = first; i < end; ++i) {
                if (goesRight(list[i]))
                    frontPlaces[at++] = i;
            }
        } else {
            const size_t c = job - chunks;
            size_t top, length;
            backPart(c, top, length);
            size_t at = backLefts[c];
            for (size_t k = 0; k < length; ++k) {
                if (!goesRight(list[top - k]))
                    backPlaces[at++] = top - k;
            }
        }
    });
    const size_t lastTraded = traded > 0 ? backPlaces[traded - 1] : size;

    // The new order into scratch: the untraded elements first, then the traded ones.
    inParallel(chunks, [&](size_t c) {
        for (size_t i = c * span, end = std::min(size, i + span); i < end; ++i) {
            const bool right = goesRight(list[i]);
            if (i < S) {
                if (!right)
                    scratch[i] = list[i];
            } else if (i == S) {
                if (right)
                    scratch[lastTraded - 1] = list[i];
            } else if (right) {
                scratch[i - 1] = list[i];
            }
        }
    });
    inParallel(chunks, [&](size_t c) {
        const size_t first = std::min(traded, c * ((traded + chunks - 1) / chunks));
        const size_t end = std::min(traded, first + (traded + chunks - 1) / chunks);
        for (size_t i = first; i < end; ++i) {
            scratch[frontPlaces[i]] = list[backPlaces[i]];
            const size_t above = i == 0 ? size : backPlaces[i - 1];
            scratch[above - 1] = list[frontPlaces[i]];
        }
    });
    inParallel(chunks, [&](size_t c) {
        const size_t first = c * span;
        const size_t end = std::min(size, first + span);
        if (first < end)
            std::copy(scratch + first, scratch + end, list + first);
    });
    return static_cast<int>(S);
}
