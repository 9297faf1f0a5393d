/*
 * Fixes the look of the plotted series and works out axis ticks and their labels. The step that
 * graph_ticks chooses is meant to be passed on to graph_tick_label, which takes the number of
 * decimals from it.
 */
#include "core/graph_look.h"

#include <cmath>
#include <cstdio>

#include "core/energy.h"

namespace {

// Okabe and Ito's palette: black, orange, bluish green, blue, vermilion.
const series_look looks[GS_COUNT] = {
    {"E total", "E", 0, 0, 0, {0, 0, 0, 0}, 0, 2.0},
    {"K kinetic", "K", 230, 159, 0, {8, 4, 0, 0}, 2, 1.5},
    {"S spring", "S", 0, 158, 115, {2, 3, 0, 0}, 2, 1.5},
    {"G gravity", "G", 0, 114, 178, {8, 3, 2, 3}, 4, 1.5},
    {"", "", 213, 94, 0, {0, 0, 0, 0}, 0, 1.5},
};

}  // namespace

const series_look &graph_series_look(graph_series s)
{
    // A value outside the table gets the look of the total.
    return looks[s >= 0 && s < GS_COUNT ? s : GS_TOTAL];
}

double series_value(const energy &e, graph_series s)
{
    switch (s) {
    case GS_KINETIC: return e.kinetic;
    case GS_SPRING: return e.spring;
    case GS_GRAVITY: return e.gravity;
    default: return e.total;
    }
}

std::vector<double> graph_ticks(double lo, double hi, int count, double *step)
{
    std::vector<double> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || count < 1) {
        if (step)
            *step = 0;
        return ticks;
    }
    if (hi < lo) {
        double t = lo;
        lo = hi, hi = t;
    }
    // A range too narrow for its magnitude is widened by a tenth of lo, or by 1 around zero: 5 to
    // 5 becomes 4.5 to 5.5.
    if (hi - lo < 1e-12 * (std::fabs(lo) + std::fabs(hi)) || hi == lo) {
        double pad = lo != 0 ? std::fabs(lo) * 0.1 : 1.0;
        lo -= pad, hi += pad;
    }
    double raw = (hi - lo) / count;
    // The power of ten at or below raw, by steps (the core calls no pow).
    double p = 1.0;
    while (p > raw && p > 1e-300)
        p /= 10.0;
    while (p * 10.0 <= raw && p < 1e300)
        p *= 10.0;
    double s = p;
    // For 0 to 7 with count 5, raw is 1.4 and p is 1, so the step is 2 and the ticks are 0, 2, 4,
    // 6.
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) {
            s = m * p;
            break;
        }
    if (step)
        *step = s;
    for (double k = std::ceil(lo / s); k * s <= hi * (1 + 1e-12) + 1e-300; k++) {
        double v = k * s;
        // Rounding residue and negative zero become plain 0, so no label reads "-0".
        ticks.push_back(std::fabs(v) < s * 1e-9 ? 0.0 : v);
        // Also ends the loop when k is too large for k++ to change it.
        if (ticks.size() > 1000)
            break;
    }
    return ticks;
}

std::string graph_tick_label(double v, double step)
{
    char buf[48];
    double a = std::fabs(step);
    if (a >= 1e6 || (a > 0 && a < 1e-4)) {
        std::snprintf(buf, sizeof buf, "%.3g", v);
    } else {
        int decimals = 0;
        // Step 0.05 takes two decimals; the bound just below 1 keeps rounding error from adding
        // another.
        for (double s = a; s > 0 && s < 0.999999 && decimals < 6; s *= 10)
            decimals++;
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    }
    return buf;
}
