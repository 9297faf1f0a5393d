// The period of a probe, found from its trajectory as the run goes: the
// times at which its displacement along the axis on which it moves most
// crosses zero upwards, interpolated within the step, and the mean and
// spread of the intervals between them.
//
// The axis is that of the largest spread of the positions since the
// detector started.  The displacement is taken from a centre that is first
// the running mean of the positions and, once the motion has turned at
// three extremes (each the top of the parabola through the samples around
// it), the centre those extremes converge to (Aitken's extrapolation: for
// an undamped or a linearly damped oscillation, whose extremes shrink by
// the same factor every half period, exactly its centre), so that the
// crossings of a damped oscillation are a damped period apart too.  A
// crossing counts only after the displacement has gone below a quarter of
// the last swing, so that a wobble near the centre is not taken for one.
// A mass that moves less than PERIOD_MIN_MOTION pixels has no period.
#ifndef QUIVERMESH_PERIOD_H
#define QUIVERMESH_PERIOD_H

#include <cstddef>

// Intervals the mean and spread are taken over: the last ones.
const int PERIOD_INTERVALS = 8;

const double PERIOD_MIN_MOTION = 1e-6;

struct period_result {
    int count = 0;        // intervals measured (0: fewer than two crossings)
    double mean = 0.0;    // their mean
    double spread = 0.0;  // their standard deviation (0 for one interval)
};

class period_detector {
public:
    // Forgets everything seen: the next position starts it again.
    void reset() { *this = period_detector(); }

    // The probe is at (x, y) at simulated time t (later than the last).
    void add(double x, double y, double t);

    // The intervals so far.  Those between crossings timed against the
    // extremes' centre are preferred to the first ones, timed against the
    // running mean: once there is one, only they count.
    period_result result() const;

    // Whether it has taken a position since the last reset.
    bool started() const { return started_; }
    // Upward crossings seen since the start, and the time of the last.
    long long crossings() const { return crossings_; }
    double last_crossing() const { return last_crossing_; }
    // The axis of most motion (unit vector, y up), valid once there is
    // motion: upward along it is up, or right on a level axis.
    double axis_x() const { return ax_; }
    double axis_y() const { return ay_; }

private:
    struct point {
        double u, t;
    };
    enum phase { UNKNOWN, RISEN, FALLEN };
    void turned(double extreme);
    void crossed(double tc);
    double extreme_value() const;

    bool started_ = false;
    double ox_ = 0, oy_ = 0;  // the first position: sums are taken from it
    double n_ = 0, sx_ = 0, sy_ = 0, sxx_ = 0, syy_ = 0, sxy_ = 0;
    double px_ = 0, py_ = 0, pt_ = 0;  // the last position, from the origin
    double ax_ = 0, ay_ = 1;
    bool have_axis_ = false;
    // The centre along the axis, and whether it comes from three extremes.
    double centre_ = 0;
    int extremes_ = 0;
    double extreme_[3] = {};  // the newest last
    // The phase, and the extreme of this one: the samples before, at and
    // after it (the one after still to come while waiting).
    phase phase_ = UNKNOWN;
    point before_{0, 0}, best_{0, 0}, after_{0, 0};
    bool have_best_ = false, waiting_ = false;
    long long crossings_ = 0;
    double last_crossing_ = 0;
    bool last_fine_ = false;
    // The newest intervals, oldest first, and whether each is fine (both
    // ends timed against the extremes' centre).
    double interval_[PERIOD_INTERVALS] = {};
    bool fine_[PERIOD_INTERVALS] = {};
    int intervals_ = 0;
};

// Writes the period as the lab shows it into buf (size bytes), for example
//   T = 1.98692 ± 0.00003 (6 periods)
// T with six significant digits and the spread with as many decimals, or
//   T: fewer than two crossings
// when there is none.  With latin1 the ± is the one byte 0xB1 (for an X
// font), else UTF-8.  Returns the length, as snprintf does.
int format_period(char *buf, size_t size, const period_result &r, bool latin1 = false);

#endif
