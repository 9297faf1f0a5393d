// The arithmetic of real-time pacing.  A run is reckoned from an anchor: the
// wall time it (re)started and the simulated time stepped since then.  A step
// is due when that simulated time, converted to wall time at the speed, has
// elapsed.
#include "core/pacing.h"

#include <sys/time.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

static const double PACE_TIMEOUT_MAX = 1e6;

bool speed_behind(double asked, double reached)
{
    return asked != SPEED_UNPACED && reached >= 0.0 && reached < 0.9 * asked;
}

double speed_faster(double speed)
{
    if (speed == SPEED_UNPACED)
        return SPEED_UNPACED;
    double s = speed * 2.0;
    return s > SPEED_MAX ? SPEED_UNPACED : s;
}

double speed_slower(double speed)
{
    if (speed == SPEED_UNPACED)
        return SPEED_MAX;
    double s = speed / 2.0;
    return s < SPEED_MIN ? SPEED_MIN : s;
}

namespace {

// digits [. digits] [(e|E) [+|-] digits], with at least one digit before the
// exponent: strtod alone would also take blanks, signs, hexadecimal, "inf"
// and "nan".
bool plain_decimal(const char *p)
{
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') {
            p++;
            digits++;
        }
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        p++;
        if (*p == '+' || *p == '-')
            p++;
        if (!(*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            p++;
    }
    return *p == '\0';
}

}  // namespace

bool parse_speed(const char *text, double &speed)
{
    if (text == nullptr)
        return false;
    if (std::strcmp(text, "max") == 0) {
        speed = SPEED_UNPACED;
        return true;
    }
    if (!plain_decimal(text))
        return false;
    // The program never sets a locale for numbers, so the decimal point is
    // '.' as checked above.
    double v = std::strtod(text, nullptr);
    if (v == 0.0) {
        // Only a written zero means unpaced, not a tiny speed that underflowed.
        if (std::strcspn(text, "123456789") < std::strcspn(text, "eE"))
            return false;
        speed = SPEED_UNPACED;
        return true;
    }
    if (!(v >= SPEED_MIN && v <= SPEED_MAX))
        return false;
    speed = v;
    return true;
}

double pace_delay(double now, double start, double sim, double speed)
{
    if (speed == SPEED_UNPACED)
        return 0.0;
    // The difference of two nearby clock readings is exact; the readings
    // themselves are large.
    double wait = sim / speed - (now - start);
    return wait > 0.0 ? wait : 0.0;
}

void pace_restart(pacer &p)
{
    p.anchored = false;
    p.start = 0.0;
    p.sim = 0.0;
    p.measuring = false;
    p.window_start = 0.0;
    p.window_sim = 0.0;
    p.reached = REACHED_UNKNOWN;
}

namespace {

void measure(pacer &p, double now)
{
    // A clock that went back begins a new window, as does the first call.
    if (!p.measuring || now < p.window_start) {
        p.measuring = true;
        p.window_start = now;
        p.window_sim = 0.0;
        return;
    }
    double elapsed = now - p.window_start;
    if (elapsed < REACHED_WINDOW)
        return;
    p.reached = p.window_sim / elapsed;
    p.window_start = now;
    p.window_sim = 0.0;
}

}  // namespace

void pace_set_speed(pacer &p, double speed)
{
    p.speed = speed;
    pace_restart(p);
}

double pace_wait(pacer &p, double now)
{
    measure(p, now);
    if (p.speed == SPEED_UNPACED)
        return 0.0;
    // A clock that went back would make the next step wait for as long;
    // start afresh instead, as after a stall.
    if (!p.anchored || now < p.start || (now - p.start) - p.sim / p.speed > PACE_SLACK) {
        p.anchored = true;
        p.start = now;
        p.sim = 0.0;
        return 0.0;
    }
    return pace_delay(now, p.start, p.sim, p.speed);
}

void pace_stepped(pacer &p, double dt)
{
    // A step that is not a positive finite length cannot be waited for.
    if (!(dt > 0.0 && std::isfinite(dt)))
        return;
    if (p.measuring)
        p.window_sim += dt;
    if (p.speed == SPEED_UNPACED || !p.anchored)
        return;
    p.sim += dt;
}

double pace_clock()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void pace_timeout(double wait, timeval &tv)
{
    if (!(wait > 0.0)) {
        tv.tv_sec = 0;
        tv.tv_usec = 0;
        return;
    }
    // Input wakes the wait anyway; the cap only keeps the conversion in range.
    if (wait > PACE_TIMEOUT_MAX)
        wait = PACE_TIMEOUT_MAX;
    double whole = std::floor(wait);
    long usec = (long)std::ceil((wait - whole) * 1e6);
    long sec = (long)whole;
    if (usec >= 1000000) {
        sec += 1;
        usec -= 1000000;
    }
    tv.tv_sec = sec;
    tv.tv_usec = usec;
}
