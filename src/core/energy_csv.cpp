/*
 * Appends CSV text to the caller's string; header and rows each lay out five columns per probe, so
 * both need the same probes in the same order.
 */
#include "core/energy_csv.h"

#include <cstdio>

#include "core/file_locale.h"

namespace {

void number(std::string &out, double v)
{
    // The longest finite value, as in ",-1.7976931348623157e+308", takes 25 characters, so n stays
    // below the buffer's size.
    char buf[40];
    int n = std::snprintf(buf, sizeof buf, ",%.17g", v);
    out.append(buf, static_cast<size_t>(n));
}

}  // namespace

void energy_csv_header(std::string &out, const int *ids, int n)
{
    out += "step,time,kinetic,spring,gravity,total";
    for (int i = 0; i < n; i++) {
        std::string id = std::to_string(ids[i]);
        for (const char *name : {"x", "y", "vx", "vy", "speed"})
            out += std::string(",") + name + id;
    }
    out += '\n';
}

void energy_csv_row(std::string &out, long long step, double time, const energy &e,
                    const probe_values *const *probes, int n)
{
    // A locale's decimal comma would split one number into two fields.
    c_locale_scope c_locale;
    out += std::to_string(step);
    for (double v : {time, e.kinetic, e.spring, e.gravity, e.total})
        number(out, v);
    for (int i = 0; i < n; i++) {
        const probe_values *p = probes[i];
        if (p == nullptr) {
            // Five commas, since every field brings its own leading one.
            out += ",,,,,";
            continue;
        }
        for (double v : {p->x, p->y, p->vx, p->vy, probe_speed(*p)})
            number(out, v);
    }
    out += '\n';
}
