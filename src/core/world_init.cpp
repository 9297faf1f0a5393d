#include "core/world_init.h"

#include "core/history.h"
#include "core/obj.h"
#include "core/phys.h"
#include "core/quivermesh.h"

void world_init(int width, int height)
{
    if (masses)
        delete_all();
    history_clear();
    sst = mst;
    initst = sst;
    draw_wid = width;
    draw_ht = height;
    simulated_time = 0.0;
    init_objects();
}
