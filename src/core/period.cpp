// The period detector.
#include "core/period.h"

#include <cmath>
#include <cstdio>

namespace {

// Part of the last swing (half the distance between the last two
// extremes) that the displacement must pass on the other side of the
// centre before the next crossing counts.
const double ARM_FRACTION = 0.25;

}  // namespace

double period_detector::extreme_value() const
{
    // The top of the parabola through the three samples, when it lies
    // between the outer two.
    if (!waiting_ && after_.t > best_.t && best_.t > before_.t) {
        double s0 = before_.t - best_.t, s2 = after_.t - best_.t;
        double g0 = (before_.u - best_.u) / s0, g2 = (after_.u - best_.u) / s2;
        double a = (g2 - g0) / (s2 - s0);
        double b = g2 - a * s2;
        if (a != 0) {
            double s = -b / (2 * a);
            if (s > s0 && s < s2)
                return best_.u - b * b / (4 * a);
        }
    }
    return best_.u;
}

// Keeps the three newest extremes, and clears have_best_ so that the next phase starts its own
// search.
void period_detector::turned(double extreme)
{
    if (extremes_ == 3) {
        extreme_[0] = extreme_[1];
        extreme_[1] = extreme_[2];
        extremes_ = 2;
    }
    extreme_[extremes_++] = extreme;
    have_best_ = false;
}

void period_detector::crossed(double tc)
{
    // Tells whether the centre in use came from three extremes. An interval is fine only if this
    // held at both its ends, hence last_fine_.
    bool fine = extremes_ == 3;
    // The first crossing has no earlier one to measure from and just leaves its time.
    if (crossings_ > 0) {
        if (intervals_ == PERIOD_INTERVALS) {
            for (int i = 1; i < PERIOD_INTERVALS; i++) {
                interval_[i - 1] = interval_[i];
                fine_[i - 1] = fine_[i];
            }
            intervals_--;
        }
        interval_[intervals_] = tc - last_crossing_;
        fine_[intervals_] = fine && last_fine_;
        intervals_++;
    }
    crossings_++;
    last_crossing_ = tc;
    last_fine_ = fine;
}

void period_detector::add(double x, double y, double t)
{
    if (!started_) {
        started_ = true;
        ox_ = x;
        oy_ = y;
        n_ = 1;
        pt_ = t;
        return;
    }
    // Skips a repeated or earlier time, and a NaN one; a zero step would otherwise add the same
    // position twice to the sums.
    if (!(t > pt_))
        return;
    // Positions from the first one, so that the sums keep their digits.
    x -= ox_;
    y -= oy_;
    n_ += 1;
    sx_ += x;
    sy_ += y;
    sxx_ += x * x;
    syy_ += y * y;
    sxy_ += x * y;

    double mx = sx_ / n_, my = sy_ / n_;
    double cxx = sxx_ / n_ - mx * mx, cyy = syy_ / n_ - my * my, cxy = sxy_ / n_ - mx * my;
    // The larger eigenvalue of the covariance and its eigenvector.
    double half = 0.5 * (cxx - cyy);
    double lambda = 0.5 * (cxx + cyy) + std::sqrt(half * half + cxy * cxy);
    double vx, vy;
    // Of the two equivalent eigenvector formulas, this picks the one whose lambda difference is
    // the larger. For motion along y alone, with cyy = 4, lambda is 4 and the vector is (0, 4),
    // where the other formula would give (0, 0).
    if (cxx >= cyy)
        vx = lambda - cyy, vy = cxy;
    else
        vx = cxy, vy = lambda - cxx;
    double len = std::sqrt(vx * vx + vy * vy);
    // lambda is a variance, so it is compared with the square of the least motion. The position is
    // still recorded, because the next step interpolates from it.
    if (!(lambda >= PERIOD_MIN_MOTION * PERIOD_MIN_MOTION) || !(len > 0)) {
        px_ = x, py_ = y, pt_ = t;
        return;
    }
    vx /= len, vy /= len;
    if (!have_axis_) {
        if (std::fabs(vy) >= std::fabs(vx) ? vy < 0 : vx < 0)
            vx = -vx, vy = -vy;
    } else if (vx * ax_ + vy * ay_ < 0) {
        // An eigenvector has no sign of its own. Keeping it on the side of the last axis prevents
        // a sudden flip, which would swap upward and downward crossings.
        vx = -vx, vy = -vy;
    }
    ax_ = vx, ay_ = vy;
    have_axis_ = true;

    // The previous position is projected again on the present axis, so that both ends of the step
    // are measured alike.
    double u0 = px_ * ax_ + py_ * ay_, u1 = x * ax_ + y * ay_;
    if (extremes_ < 3)
        centre_ = extremes_ == 2 ? 0.5 * (extreme_[0] + extreme_[1]) : mx * ax_ + my * ay_;
    // Before two extremes are known, the swing is estimated as for a sine wave, whose variance is
    // half its squared amplitude: amplitude 3 gives 4.5, and the root of 9 is 3.
    double swing = extremes_ >= 2
                       ? 0.5 * std::fabs(extreme_[extremes_ - 1] - extreme_[extremes_ - 2])
                       : std::sqrt(2 * lambda);
    double arm = ARM_FRACTION * swing;
    double d0 = u0 - centre_, d1 = u1 - centre_;
    point now{u1, t};

    // The sample after this phase's extreme.
    if (waiting_) {
        after_ = now;
        waiting_ = false;
    }
    bool moving = swing >= PERIOD_MIN_MOTION;
    // With d0 below zero and d1 not, the divisor is positive, and a sample exactly on the centre
    // counts once. For d0 = -1 and d1 = 3, the crossing lies a quarter of the way through the
    // step.
    if (phase_ == FALLEN && moving && d0 < 0 && d1 >= 0) {
        double f = -d0 / (d1 - d0);
        // Must come before turned, which may bring the third extreme; this crossing was timed with
        // the centre before that and must not be marked fine for it.
        crossed(pt_ + f * (t - pt_));
        if (have_best_)
            turned(extreme_value());
        phase_ = RISEN;
    } else if (phase_ != FALLEN && moving && d1 < -arm) {
        if (phase_ == RISEN && have_best_)
            turned(extreme_value());
        phase_ = FALLEN;
    } else if (phase_ == UNKNOWN && moving && d1 > arm) {
        phase_ = RISEN;
    }
    // The extreme of the phase: the highest risen, the lowest fallen.
    if (phase_ != UNKNOWN) {
        bool better = !have_best_ || (phase_ == RISEN ? u1 > best_.u : u1 < best_.u);
        if (better) {
            before_ = point{u0, pt_};
            best_ = now;
            have_best_ = true;
            waiting_ = true;
        }
    }
    // Three extremes give the centre they shrink to, when they alternate
    // about it.
    if (extremes_ == 3) {
        double e1 = extreme_[0], e2 = extreme_[1], e3 = extreme_[2];
        // Extremes 1, -0.5 and 0.25 give den = 2.25 and c = 0.25 - 0.5625 / 2.25 = 0, the point
        // they close in on. A result not strictly between the last two is dropped for their
        // midpoint. The new centre is first used on the next sample.
        double den = e1 - 2 * e2 + e3;
        double c = den != 0 ? e3 - (e3 - e2) * (e3 - e2) / den : 0.5 * (e2 + e3);
        double lo = e2 < e3 ? e2 : e3, hi = e2 < e3 ? e3 : e2;
        centre_ = c > lo && c < hi ? c : 0.5 * (e2 + e3);
    }
    px_ = x, py_ = y, pt_ = t;
}

period_result period_detector::result() const
{
    bool any_fine = false;
    for (int i = 0; i < intervals_; i++)
        any_fine = any_fine || fine_[i];
    period_result r;
    double sum = 0;
    for (int i = 0; i < intervals_; i++)
        if (fine_[i] || !any_fine) {
            sum += interval_[i];
            r.count++;
        }
    // Returns the zero defaults, which also avoids dividing by a count of zero.
    if (r.count == 0)
        return r;
    r.mean = sum / r.count;
    double squares = 0;
    for (int i = 0; i < intervals_; i++)
        if (fine_[i] || !any_fine)
            squares += (interval_[i] - r.mean) * (interval_[i] - r.mean);
    // Divides by one less than the count, as for a sample: intervals 2.0 and 2.2 have mean 2.1 and
    // spread about 0.141.
    r.spread = r.count > 1 ? std::sqrt(squares / (r.count - 1)) : 0.0;
    return r;
}

int format_period(char *buf, size_t size, const period_result &r, bool latin1)
{
    if (r.count == 0 || !std::isfinite(r.mean) || !(r.mean > 0))
        return std::snprintf(buf, size, "T: fewer than two crossings");
    // Six significant digits: the decimals after the leading ones.
    int decimals = 5;
    // Each factor of ten above 1 takes one decimal away, and each below 1 adds one: 12.5 prints as
    // 12.5000 and 0.5 as 0.500000. The bounds of 0 and 12 also end the loops for extreme values.
    for (double v = r.mean; v >= 10.0 && decimals > 0; v /= 10.0)
        decimals--;
    for (double v = r.mean; v < 1.0 && decimals < 12; v *= 10.0)
        decimals++;
    return std::snprintf(buf, size, "T = %.*f %s %.*f (%d period%s)", decimals, r.mean,
                         latin1 ? "\xb1" : "\xc2\xb1", decimals, r.spread, r.count,
                         r.count == 1 ? "" : "s");
}
