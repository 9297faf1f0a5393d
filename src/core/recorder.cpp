// The ring of samples.
#include "core/recorder.h"

#include <cmath>
#include <new>

double probe_speed(const probe_values &p) { return std::sqrt(p.vx * p.vx + p.vy * p.vy); }

long long sample_every(double dt)
{
    if (!(dt > 0) || !(dt < SAMPLE_SPACING))
        return 1;
    long long best = 1;
    for (long long decade = 1; decade <= 1000000000000LL; decade *= 10)
        for (long long m : {1, 2, 5}) {
            long long k = m * decade;
            if (static_cast<double>(k) * dt <= SAMPLE_SPACING * (1 + 1e-9))
                best = k;
            else
                return best;
        }
    return best;
}

void recorder::push(const lab_sample &s)
{
    if (buf_.size() < RECORDER_CAPACITY && count_ == buf_.size()) {
        // Still growing: the ring has not wrapped, so head_ is 0.  Without
        // the memory for more, the ring wraps at the size it has.
        try {
            buf_.push_back(s);
            count_++;
            return;
        } catch (const std::bad_alloc &) {
            if (buf_.empty())
                return;
        }
    }
    if (count_ < buf_.size()) {
        buf_[(head_ + count_) % buf_.size()] = s;
        count_++;
        return;
    }
    buf_[head_] = s;
    head_ = (head_ + 1) % buf_.size();
    first_++;
}

void recorder::cut_after(long long step)
{
    while (count_ > 0 && newest().step > step)
        count_--;
}

void recorder::clear()
{
    head_ = 0;
    count_ = 0;
    first_ = 0;
    every = 1;
}
