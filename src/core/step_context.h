// The step's buffers, which each world owns (World::step): the arrays the
// integrator works on, the spring index, the pass's context for the pool.
// Only the physics (core/phys.cpp) looks inside.
#ifndef QUIVERMESH_STEP_CONTEXT_H
#define QUIVERMESH_STEP_CONTEXT_H

#include "core/phys.h"
#include "core/phys_internal.h"

// The pool's workers get the step through pool_run's ctx argument, a
// step_context *, and reach the world through pass.world.  The arrays free
// their blocks as the context is destroyed.
struct step_context {
    phys_detail::arrays arr;
    phys_detail::pass_ctx pass;
    phys_detail::gravity_cache gravity;
    // animate_obj's redraws.
    redraw_clock redraws;

    step_context() = default;
    step_context(const step_context &) = delete;
    step_context &operator=(const step_context &) = delete;
};

#endif
