// The X program's world, as main (or a test) names it.
#include "app/app_world.h"

#include "core/qm_assert.h"

namespace {

World *program_world = nullptr;

}  // namespace

World &app_world()
{
    QM_ASSERT(program_world != nullptr);
    return *program_world;
}

void set_app_world(World *w) { program_world = w; }
