/*
 * Constructs a world with default parameters and new step and history buffers, then fills its
 * store; the destructor frees the store.
 */
#include "core/world.h"

#include "core/history.h"
#include "core/history_state.h"
#include "core/lab.h"
#include "core/obj.h"
#include "core/step_context.h"

World::World(int width, int height)
    : params(default_params),
      saved_params(default_params),
      draw_wid(width),
      draw_ht(height),
      step(new step_context),
      history(new history_state)
{
    init_objects(*this);
}

World::~World() { store_free(*this); }
