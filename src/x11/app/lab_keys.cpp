// The lab's keys: each is one call into the core, then the strip's message,
// the probes' marks and the graphs window shown anew.
#include "app/lab_keys.h"

#include <cstdio>
#include <string>

#include "app/app_world.h"
#include "app/graphs_window.h"
#include "app/lab_overlay.h"
#include "app/panel.h"
#include "app/strip.h"
#include "core/actions.h"
#include "core/lab.h"
#include "core/world.h"

namespace {

// "Probes: mass 2, mass 5", or that there is none.
std::string probes_line(const World &w)
{
    std::string line;
    for (int s = 0; s < LAB_MAX_PROBES; s++) {
        int m = lab_probe(w, s);
        if (m < 0)
            continue;
        char one[32];
        std::snprintf(one, sizeof one, "%s p%d mass %d", line.empty() ? "Probes:" : ",", s + 1, m);
        line += one;
    }
    return line.empty() ? "No probes" : line;
}

void toggle_probes()
{
    World &w = app_world();
    action_result r = lab_toggle_probes(w);
    if (r.flags & AR_REFUSED)
        show_result(r);
    else
        strip_message(probes_line(w).c_str());
    lab_overlay_draw();
}

}  // namespace

bool lab_key_press(int code)
{
    World &w = app_world();
    switch (lab_key(code)) {
    case LC_GRAPHS: graphs_toggle(); return true;
    case LC_PROBES: toggle_probes(); break;
    case LC_STOPWATCH:
        lab_stopwatch_toggle(w);
        strip_message(lab_stopwatch_line(w).c_str());
        break;
    case LC_STOPWATCH_RESET:
        lab_stopwatch_reset(w);
        strip_message(lab_stopwatch_line(w).c_str());
        break;
    case LC_NONE: return false;
    }
    graphs_follow();
    return true;
}
