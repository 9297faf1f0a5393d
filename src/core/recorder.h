// The recorder's samples: a bounded ring of the energies and the probes'
// states, taken every K steps of a run.  Plain storage, no world: the lab
// (core/lab.h) decides when to sample and what.
#ifndef QUIVERMESH_RECORDER_H
#define QUIVERMESH_RECORDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/energy.h"

// Masses the lab follows at once.
const int LAB_MAX_PROBES = 4;

// Samples kept: the oldest goes when a new one comes past this.
const size_t RECORDER_CAPACITY = 100000;

// Simulated time between samples that the choice of K aims at: a period of
// one time unit gets about a hundred points.
const double SAMPLE_SPACING = 0.01;

// A probe's state in a sample: position and velocity as the store holds
// them (pixels, y up).
struct probe_values {
    double x, y, vx, vy;
};

// The speed of a probe, as every writer and graph computes it.
double probe_speed(const probe_values &p);

struct lab_sample {
    long long step;                      // the world's step_count at the sample
    double time;                         // the world's simulated_time at the sample
    energy e;                            // compute_energy at the sample
    probe_values probe[LAB_MAX_PROBES];  // by probe slot; see recorder::has_probe
};

// K for time step dt: the largest of 1, 2, 5, 10, 20, 50, ... whose K steps
// take at most SAMPLE_SPACING (1 for a step of that or more, or a step that
// is not a positive number).
long long sample_every(double dt);

class recorder {
public:
    recorder() = default;

    // Samples held, oldest first: at(0) is the oldest, at(size() - 1) the
    // newest.  The buffer grows as samples come, up to RECORDER_CAPACITY.
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const lab_sample &at(size_t i) const { return buf_[(head_ + i) % buf_.size()]; }
    const lab_sample &newest() const { return at(count_ - 1); }

    // Every sample is numbered in the order taken, from 0 at the last
    // clear; the oldest held is number first_number().
    uint64_t first_number() const { return first_; }
    uint64_t next_number() const { return first_ + count_; }

    // Adds a sample, dropping the oldest when the buffer is full.
    void push(const lab_sample &s);
    // Drops the newest samples whose step is past step.
    void cut_after(long long step);
    // Drops every sample (the memory stays); numbering starts again.
    void clear();

    // Whether probe slot holds its present mass in sample at(i): the slot
    // was given that mass at sample number since (see lab.h).
    bool has_probe(size_t i, uint64_t since) const { return first_ + i >= since; }

    // K, the steps between samples, fixed when a recording starts.
    long long every = 1;

private:
    std::vector<lab_sample> buf_;
    size_t head_ = 0, count_ = 0;
    uint64_t first_ = 0;
};

#endif
