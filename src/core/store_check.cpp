/*
 * Walks a world's store and returns a sentence for the first broken rule it meets, or an empty
 * string. The order matters: the tables, the counts and the rubber-band slot are tested before
 * anything is read through them, then the springs' ends, then each live mass's spring list. That
 * walk also counts the listings, and the last pass compares the counts with what each spring's
 * ends require. A rule found broken elsewhere ends in qm_assert_failed, which prints it and
 * aborts.
 */
#include "core/store_check.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/qm_assert.h"
#include "core/world.h"

namespace {

std::string n(int i) { return std::to_string(i); }

bool is_slot(const World &w, int m) { return m >= 0 && m < w.num_mass; }
bool live_mass(const World &w, int m) { return is_slot(w, m) && (w.masses[m].status & S_ALIVE); }

}  // namespace

std::string store_check(const World &w)
{
    if (w.masses.empty() || w.springs == nullptr)
        return "the store has no tables";
    if (w.num_mass > w.num_mass_alloc || w.num_spring > w.num_spring_alloc)
        return "more slots than the tables hold";
    if (w.band_mass != 0 || w.band_spring != 0 || w.num_mass < 1 || w.num_spring < 1)
        return "slot 0 does not hold the rubber-band pair";
    // The whole status is compared, so any bit set besides S_FIXED is a fault too.
    if (w.masses[w.band_mass].status != S_FIXED)
        return "the rubber-band mass is not fixed and dead";
    const spring &band = w.springs[w.band_spring];
    if (band.m1 != w.band_mass)
        return "the rubber band does not start at its mass";
    if ((band.status & S_ALIVE) && !live_mass(w, band.m2))
        return "the rubber band pulls at mass " + n(band.m2) + ", which is not live";
    if (w.params.center_id < -1 || w.params.center_id >= w.num_mass)
        return "the centre " + n(w.params.center_id) + " is not a slot";

    // Slot 0 is left out: the band starts at a mass that is not alive, so it would fail this rule
    // during every pull.
    for (int s = 1; s < w.num_spring; s++) {
        const spring &sp = w.springs[s];
        if (!(sp.status & S_ALIVE))
            continue;
        // When both ends are dead the message names m1.
        if (!live_mass(w, sp.m1) || !live_mass(w, sp.m2))
            return "spring " + n(s) + " joins mass " + n(live_mass(w, sp.m1) ? sp.m2 : sp.m1) +
                   ", which is not live";
    }
    // How often each live spring is listed by its first and by its second
    // end (both counted as first when the ends are one mass).
    std::vector<int> by_first(w.num_spring), by_second(w.num_spring);
    for (int m = 0; m < w.num_mass; m++) {
        const_mass_ref ms = w.masses[m];
        if (!(ms.status & S_ALIVE))
            continue;
        if (ms.num_pars < 0 || ms.num_pars > ms.pars_alloc || (ms.num_pars > 0 && !ms.pars))
            return "the spring list of mass " + n(m) + " is longer than its block";
        for (int k = 0; k < ms.num_pars; k++) {
            int s = ms.pars[k];
            if (s < 0 || s >= w.num_spring)
                return "mass " + n(m) + " lists spring " + n(s) + ", which is not a slot";
            // Dead springs may stay in a list, and the band may be listed or not; neither is
            // counted.
            if (s == w.band_spring || !(w.springs[s].status & S_ALIVE))
                continue;
            if (w.springs[s].m1 == m)
                by_first[s]++;
            else if (w.springs[s].m2 == m)
                by_second[s]++;
            else
                return "mass " + n(m) + " lists spring " + n(s) + ", which does not end at it";
        }
    }
    for (int s = 1; s < w.num_spring; s++) {
        const spring &sp = w.springs[s];
        if (!(sp.status & S_ALIVE))
            continue;
        const bool loop = sp.m1 == sp.m2;
        // A spring from mass 3 to mass 5 needs the counts 1 and 1; one from mass 4 to itself is
        // listed twice there, giving 2 and 0.
        if (by_first[s] != (loop ? 2 : 1) || by_second[s] != (loop ? 0 : 1))
            return "spring " + n(s) + " is not listed once by each of its ends";
    }
    return {};
}

void qm_assert_failed(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: broken rule: %s\n", file, line, what);
    std::abort();
}
