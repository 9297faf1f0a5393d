/*
 * Starts an existing world over, discarding old tables and history before init_objects fills the
 * store again.
 */
#include "core/world_init.h"

#include "core/history.h"
#include "core/lab.h"
#include "core/obj.h"
#include "core/world.h"

void world_init(World &w, int width, int height)
{
    if (!w.masses.empty())
        delete_all(w);
    history_clear(w);
    w.saved_params = w.params;
    w.draw_wid = width;
    w.draw_ht = height;
    run_time_restart(w, false);
    init_objects(w);
}
