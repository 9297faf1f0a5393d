// The undo history's state, which each world owns (World::history): the
// undo and redo steps, the state the history last saw, the step a two-part
// record has prepared, the limits, the bytes held and the change count.
// Only core/history.cpp looks inside; a step is defined there.
#ifndef QUIVERMESH_HISTORY_STATE_H
#define QUIVERMESH_HISTORY_STATE_H

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "core/history.h"

// A mass and a spring as a step keeps them: the fields the store owns.
struct history_packed_mass {
    double x, y, vx, vy, ax, ay, mass_val, elastic;
    int radius, status;
};

// The filler keeps the record free of padding, so that blocks compare
// with memcmp.
struct history_packed_spring {
    double ks, kd, restlen;
    int m1, m2, status, filler;
};

static_assert(sizeof(history_packed_mass) == 8 * 8 + 2 * 4, "history_packed_mass has padding");
static_assert(sizeof(history_packed_spring) == 3 * 8 + 4 * 4, "history_packed_spring has padding");

struct history_step;  // core/history.cpp

struct history_state {
    using step_ptr = std::shared_ptr<history_step>;

    // Bytes held by this history's steps and blocks; every step subtracts
    // its own as it goes, so the count is declared before the steps and
    // outlives them.
    size_t total_bytes = 0;

    std::deque<step_ptr> undo_steps;
    std::deque<step_ptr> redo_steps;
    // The state the history last saw (recorded or restored): new steps share
    // its blocks.
    step_ptr base;
    // The capture history_prepare made, for history_commit.
    step_ptr prepared;

    int max_steps = HISTORY_MAX_STEPS;
    size_t max_bytes = HISTORY_MAX_BYTES;
    unsigned long change_count = 0;

    // One block's records, packed before they are compared and copied.
    std::vector<history_packed_mass> mass_scratch;
    std::vector<history_packed_spring> spring_scratch;

    history_state() = default;
    history_state(const history_state &) = delete;
    history_state &operator=(const history_state &) = delete;
    ~history_state()
    {
        prepared.reset();
        base.reset();
        undo_steps.clear();
        redo_steps.clear();
    }
};

#endif
