// The world: everything one model is.  The store of masses and springs, the
// live parameters and the snapshot of Save State, the chosen force, the
// drawing area as the physics and the file see it, the simulated time and
// the run's totals, the step's buffers, the undo history, the gesture in
// progress and the run control.  Every core function takes the world it
// works on, so a process may hold as many as it likes and step them on
// different threads at once.
#ifndef QUIVERMESH_WORLD_H
#define QUIVERMESH_WORLD_H

#include <cstddef>
#include <memory>
#include <vector>

#include "core/gesture.h"
#include "core/quivermesh.h"
#include "core/run_control.h"

struct history_state;  // core/history_state.h
struct step_context;   // core/step_context.h
struct param_setting;  // core/param_set.h
struct lab_state;      // core/lab.h

// The store's tables and counts: the world's own (World is one), the ones a
// load keeps aside while it replaces them, and Save State's copy.  Slot 0
// of each table is the rubber band: band_mass is the mass that follows the
// pointer while a spring is drawn, band_spring the spring from it
// (init_objects makes them).
struct store_tables {
    mass_table masses;
    spring *springs = nullptr;
    int num_mass = 0, num_mass_alloc = 0;
    int num_spring = 0, num_spring_alloc = 0;
    int band_mass = 0, band_spring = 0;
    // Bytes in the blocks that hold the tables, which start on a cache line
    // and grow in larger steps than the capacities.
    mass_blocks mass_block;
    size_t spring_block = 0;
};

struct World : store_tables {
    // A world with the defaults' parameters, the store holding only the
    // rubber band's pair, an empty history and a drawing area of the given
    // size.
    explicit World(int width = DEFAULT_DRAW_WID, int height = DEFAULT_DRAW_HT);
    ~World();
    World(const World &) = delete;
    World &operator=(const World &) = delete;

    // Counts the times the tables were discarded (delete_all, a load), so
    // that a holder of object indices can tell they no longer name the same
    // objects.
    unsigned store_generation = 0;
    // Counts the changes to which masses the springs join (the band
    // attached, the tables replaced, an undo): the step's index of each
    // mass's springs is built again when it or the counts have changed
    // (store_links_changed).
    unsigned links_generation = 0;
    // Save State's copy of the store (no masses until the first save_state).
    store_tables snapshot;
    bool have_snapshot = false;
    // The live store a load is replacing, kept aside until it ends.
    store_tables aside;
    bool replacing = false;

    // The parameters: the live ones, and the ones Save State kept.  The
    // built-in defaults are default_params.
    sim_state params{};
    sim_state saved_params{};
    // The force whose two values the panel's force sliders show.
    int chosen_force = FR_GRAV;

    // The drawing area as the physics and the file see it, and the spring
    // line's thickness (0: thin).
    int draw_wid = DEFAULT_DRAW_WID, draw_ht = DEFAULT_DRAW_HT;
    int spthick = 0;

    // The run: simulated time since the last load, reset or restore; the
    // length of the step the last animate_obj took (the accepted step under
    // the adaptive step, 0.025 when it ran without live springs, cur_dt
    // otherwise); the masses removed as unstable; evaluations of the
    // accelerations.
    double simulated_time = 0.0;
    // The steps taken in that time, and the count of the times it started
    // again from 0 (run_time_restart), so that the lab can tell whether a
    // state undo brings back belongs to the run it recorded.
    unsigned long long step_count = 0;
    unsigned long run_epoch = 0;
    double last_dt = 0.0;
    unsigned long removed_masses = 0;
    unsigned long accel_evaluations = 0;
    run_control run;

    // The step's buffers (the state arrays, the spring index, the pass's
    // context for the pool's workers).
    std::unique_ptr<step_context> step;

    // Undo and redo.
    std::unique_ptr<history_state> history;

    // The lab: the recorder's samples, the probes, the stopwatch, the
    // period table (core/lab.h); made by the first step of a run, so that
    // a world that never runs through the run control has none.
    std::unique_ptr<lab_state> lab;

    // The mouse gesture in progress, and the store generation it began in.
    gesture_state gesture{false, M_EDIT, 0, false, -1, false, 0, 0, 0, 0};
    unsigned gesture_store = 0;

    // The last load's outcome beyond its status: records with missing
    // numbers, and the masses a load that ran out of memory needed (-1).
    int load_warnings = 0;
    long long load_needed_masses = -1;
    // Settings a load applies after the file's own (quivermesh-sim --set).
    const std::vector<param_setting> *load_overrides = nullptr;
    // When set, a load fills it with the number the file gives each mass it
    // reads, by the mass's index in the store (-1 where none): the masses
    // quivermesh-sim's options name.
    std::vector<int> *load_mass_ids = nullptr;
};

#endif
