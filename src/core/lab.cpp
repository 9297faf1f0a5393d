// The lab's state through the run: sampling, the probes' detectors, the
// stopwatch, the table and the export.
#include "core/lab.h"

#include <cstdio>

#include "core/energy.h"
#include "core/energy_csv.h"
#include "core/quivermesh.h"
#include "core/world.h"

namespace {

// The index range is tested before the status, so -1 from a free slot or an index past the end of
// the store never reaches w.masses. The mass at band_mass is refused even while its status says
// alive.
bool live_mass(const World &w, int m)
{
    return m >= 0 && m < w.num_mass && m != w.band_mass && (w.masses[m].status & S_ALIVE);
}

probe_values values_of(const_mass_ref m) { return probe_values{m.x, m.y, m.vx, m.vy}; }

// Takes the whole state in one go. A slot is tested for index range only, so a dead mass still in
// range gives its stored values, and a free slot gives four zeros. Those zeros look like a mass at
// rest at the origin, so readers ask lab_sample_has_probe first.
lab_sample sample_now(const World &w, const lab_state &lab)
{
    lab_sample s;
    s.step = static_cast<long long>(w.step_count);
    s.time = w.simulated_time;
    s.e = compute_energy(w);
    for (int i = 0; i < LAB_MAX_PROBES; i++) {
        int m = lab.probe[i];
        s.probe[i] = m >= 0 && m < w.num_mass ? values_of(w.masses[m]) : probe_values{0, 0, 0, 0};
    }
    return s;
}

// Folds the live springs of mass m into sums and a count: two springs of ks 2 and 3 give springs 2
// and ks 5. The index is not tested here, so callers check live_mass first.
probe_signature signature_of(const World &w, int m)
{
    probe_signature g;
    const_mass_ref ms = w.masses[m];
    g.mass = ms.mass_val;
    // Other status bits are masked out, so selecting a probe's mass does not restart its period.
    g.status = ms.status & (S_ALIVE | S_FIXED);
    for (int i = 0; i < ms.num_pars; i++) {
        const spring &s = w.springs[ms.pars[i]];
        if (!(s.status & S_ALIVE))
            continue;
        g.springs++;
        g.ks += s.ks;
        g.kd += s.kd;
        g.rest += s.restlen;
    }
    return g;
}

// Exact comparison works because an untouched mass with an untouched parent list adds the same
// numbers in the same order and gets the same sums.
bool same(const probe_signature &a, const probe_signature &b)
{
    return a.mass == b.mass && a.ks == b.ks && a.kd == b.kd && a.rest == b.rest &&
           a.status == b.status && a.springs == b.springs;
}

void reset_detectors(lab_state &lab)
{
    for (period_detector &d : lab.period)
        d.reset();
}

// Slots whose mass is gone are freed.
void drop_dead_probes(const World &w, lab_state &lab)
{
    for (int i = 0; i < LAB_MAX_PROBES; i++)
        if (lab.probe[i] >= 0 && !live_mass(w, lab.probe[i]))
            lab.probe[i] = -1;
}

// Taking next_number() here keeps the samples already recorded from counting as values of the new
// mass. The blank signature is filled by probe_before_step, once the reset detector starts again.
void set_slot(lab_state &lab, int slot, int m)
{
    lab.probe[slot] = m;
    lab.probe_since[slot] = lab.rec.next_number();
    lab.period[slot].reset();
    lab.signature[slot] = probe_signature{};
}

}  // namespace

lab_state &lab_use(World &w)
{
    if (!w.lab) {
        w.lab.reset(new lab_state);
        // Without this copy, a lab made partway through a run would seem to belong to another run
        // at the next lab_step_begin.
        w.lab->epoch = w.run_epoch;
    }
    return *w.lab;
}

void lab_step_begin(World &w)
{
    lab_state &lab = lab_use(w);
    if (lab.epoch != w.run_epoch) {
        lab.rec.clear();
        reset_detectors(lab);
        lab.epoch = w.run_epoch;
    }
    if (lab.rec.empty()) {
        // K is chosen only while the recording is empty, so a later change of time step leaves the
        // spacing of a running recording alone.
        lab.rec.every = sample_every(w.params.cur_dt);
        lab.rec.push(sample_now(w, lab));
    }
    for (int i = 0; i < LAB_MAX_PROBES; i++)
        if (lab.probe[i] >= 0)
            probe_before_step(w, lab.probe[i], lab.period[i], lab.signature[i]);
}

void probe_before_step(const World &w, int m, period_detector &d, probe_signature &g)
{
    if (!d.started() && live_mass(w, m)) {
        g = signature_of(w, m);
        d.add(w.masses[m].x, w.masses[m].y, w.simulated_time);
    }
}

// Compares the mass with the signature kept when its detector started. A dead mass returns early
// with the old signature in place; probe_before_step replaces it if the mass lives again.
void probe_after_step(const World &w, int m, period_detector &d, probe_signature &g)
{
    if (!live_mass(w, m)) {
        d.reset();
        return;
    }
    probe_signature now = signature_of(w, m);
    bool fixed = (w.masses[m].status & S_FIXED) != 0;
    // A fixed mass resets its detector at every step and adds no position, so measuring begins
    // afresh once it is released.
    if (!same(now, g) || fixed) {
        d.reset();
        g = now;
    }
    if (!fixed)
        d.add(w.masses[m].x, w.masses[m].y, w.simulated_time);
}

void lab_step_end(World &w)
{
    lab_state &lab = lab_use(w);
    lab.watch.stepped(w.last_dt);
    for (int i = 0; i < LAB_MAX_PROBES; i++)
        if (lab.probe[i] >= 0)
            probe_after_step(w, lab.probe[i], lab.period[i], lab.signature[i]);
    // A K of zero or less counts as 1, which also keeps the modulo below from dividing by zero.
    long long k = lab.rec.every > 0 ? lab.rec.every : 1;
    // The run's step count is tested, not the steps since the first sample: a recording begun at
    // step 7 with K = 10 holds steps 7, 10, 20.
    if (w.step_count % static_cast<unsigned long long>(k) == 0)
        lab.rec.push(sample_now(w, lab));
}

void run_time_restart(World &w, bool keep_probes)
{
    w.simulated_time = 0.0;
    w.step_count = 0;
    // Raised before the lab is looked at, so the new run is marked even when there is no lab, and
    // the copy below takes the new value.
    w.run_epoch++;
    if (!w.lab)
        return;
    lab_state &lab = *w.lab;
    // Cleared before the slots are set again, since set_slot takes its sample number from the
    // recorder.
    lab.rec.clear();
    lab.epoch = w.run_epoch;
    reset_detectors(lab);
    for (int i = 0; i < LAB_MAX_PROBES; i++)
        if (!keep_probes || !live_mass(w, lab.probe[i]))
            lab.probe[i] = -1;
        else
            set_slot(lab, i, lab.probe[i]);
}

// Needs the store, step count and epoch already restored. Within the same run, samples at 0, 10,
// 20 and 30 with a return to step 15 keep 0 and 10; a state from another run keeps none.
void lab_restored(World &w)
{
    if (!w.lab)
        return;
    lab_state &lab = *w.lab;
    if (lab.epoch != w.run_epoch) {
        lab.rec.clear();
        lab.epoch = w.run_epoch;
    } else {
        lab.rec.cut_after(static_cast<long long>(w.step_count));
    }
    reset_detectors(lab);
    drop_dead_probes(w, lab);
}

// --- the samples ---------------------------------------------------------

const recorder *lab_samples(const World &w) { return w.lab ? &w.lab->rec : nullptr; }

bool lab_sample_has_probe(const World &w, size_t i, int slot)
{
    if (!w.lab || slot < 0 || slot >= LAB_MAX_PROBES || w.lab->probe[slot] < 0)
        return false;
    return w.lab->rec.has_probe(i, w.lab->probe_since[slot]);
}

long long lab_sample_every(const World &w)
{
    if (w.lab && !w.lab->rec.empty())
        return w.lab->rec.every;
    return sample_every(w.params.cur_dt);
}

std::string lab_recording_line(const World &w)
{
    long long k = lab_sample_every(w);
    size_t n = w.lab ? w.lab->rec.size() : 0;
    char buf[160];
    std::snprintf(buf, sizeof buf, "Samples every %lld step%s (%.4g), %zu kept", k,
                  k == 1 ? "" : "s", static_cast<double>(k) * w.params.cur_dt, n);
    return buf;
}

std::string lab_export_csv(const World &w)
{
    // Used slots are packed together: masses 7 and 4 in slots 0 and 2 give ids {7, 4} and slots
    // {0, 2}, so the columns have no gaps.
    int ids[LAB_MAX_PROBES];
    int slots[LAB_MAX_PROBES];
    int n = 0;
    for (int i = 0; i < LAB_MAX_PROBES; i++) {
        int m = lab_probe(w, i);
        if (m >= 0) {
            ids[n] = m;
            slots[n] = i;
            n++;
        }
    }
    std::string out;
    energy_csv_header(out, ids, n);
    const probe_values *row[LAB_MAX_PROBES];
    // Starting at -1 makes the closing row appear even at step 0 when no sample exists.
    long long last = -1;
    if (w.lab) {
        const recorder &rec = w.lab->rec;
        for (size_t s = 0; s < rec.size(); s++) {
            const lab_sample &sample = rec.at(s);
            // A null entry marks a sample older than the probe's present mass.
            for (int i = 0; i < n; i++)
                row[i] = lab_sample_has_probe(w, s, slots[i]) ? &sample.probe[slots[i]] : nullptr;
            energy_csv_row(out, sample.step, sample.time, sample.e, row, n);
            last = sample.step;
        }
    }
    // With K = 10, a run stopped at step 37 has its last sample at 30 and gets a row for 37; one
    // stopped at 40 gets none.
    if (last < static_cast<long long>(w.step_count)) {
        probe_values now[LAB_MAX_PROBES];
        for (int i = 0; i < n; i++) {
            bool have = ids[i] < w.num_mass;
            if (have)
                now[i] = values_of(w.masses[ids[i]]);
            row[i] = have ? &now[i] : nullptr;
        }
        energy_csv_row(out, static_cast<long long>(w.step_count), w.simulated_time,
                       compute_energy(w), row, n);
    }
    return out;
}

// --- the probes ------------------------------------------------------------

int lab_probe(const World &w, int slot)
{
    if (!w.lab || slot < 0 || slot >= LAB_MAX_PROBES)
        return -1;
    return w.lab->probe[slot];
}

int lab_probe_slot(const World &w, int m)
{
    // A negative m must be refused, because free slots hold -1 and would match it.
    if (!w.lab || m < 0)
        return -1;
    for (int i = 0; i < LAB_MAX_PROBES; i++)
        if (w.lab->probe[i] == m)
            return i;
    return -1;
}

bool lab_add_probe(World &w, int m)
{
    if (!live_mass(w, m))
        return false;
    // Tested before looking for a free slot, so a mass never takes two slots.
    if (lab_probe_slot(w, m) >= 0)
        return true;
    lab_state &lab = lab_use(w);
    for (int i = 0; i < LAB_MAX_PROBES; i++)
        if (lab.probe[i] < 0) {
            set_slot(lab, i, m);
            return true;
        }
    return false;
}

void lab_remove_probe(World &w, int m)
{
    int slot = lab_probe_slot(w, m);
    if (slot >= 0)
        set_slot(*w.lab, slot, -1);
}

void lab_clear_probes(World &w)
{
    if (!w.lab)
        return;
    for (int i = 0; i < LAB_MAX_PROBES; i++)
        set_slot(*w.lab, i, -1);
}

action_result lab_toggle_probes(World &w)
{
    // Counting is a pass of its own because the second loop changes the slots being counted.
    int selected = 0, probes = 0;
    for (int m = 0; m < w.num_mass; m++)
        if (live_mass(w, m) && (w.masses[m].status & S_SELECTED)) {
            selected++;
            if (lab_probe_slot(w, m) >= 0)
                probes++;
        }
    if (selected == 0)
        return {AR_REFUSED, "Select the masses to mark as probes"};
    // With three masses selected and two of them probes, the third is marked; a further call then
    // unmarks all three.
    bool unmark = probes == selected;
    int left = 0;
    for (int m = 0; m < w.num_mass; m++) {
        if (!live_mass(w, m) || !(w.masses[m].status & S_SELECTED))
            continue;
        if (unmark)
            lab_remove_probe(w, m);
        else if (!lab_add_probe(w, m))
            left++;
    }
    if (left > 0) {
        // The buffer has to outlive this call, since the result refers to it; the next such
        // refusal on the same thread overwrites the text.
        thread_local char message[120];
        std::snprintf(message, sizeof message, "At most %d probes: %d mass%s not marked",
                      LAB_MAX_PROBES, left, left == 1 ? "" : "es");
        // Both flags are set because some masses may have been marked before the slots ran out.
        return {AR_DRAW | AR_REFUSED, message};
    }
    return {AR_DRAW, nullptr};
}

// --- the period ------------------------------------------------------------

period_result lab_period(const World &w, int slot)
{
    // This also covers a missing lab and a slot out of range, so w.lab is there below.
    if (lab_probe(w, slot) < 0)
        return period_result{};
    return w.lab->period[slot].result();
}

std::string lab_period_line(const World &w, int slot, bool latin1)
{
    char buf[128];
    format_period(buf, sizeof buf, lab_period(w, slot), latin1);
    return buf;
}

// --- the stopwatch ---------------------------------------------------------

void lab_stopwatch_toggle(World &w) { lab_use(w).watch.toggle(); }

void lab_stopwatch_reset(World &w) { lab_use(w).watch.reset(); }

stopwatch lab_stopwatch(const World &w) { return w.lab ? w.lab->watch : stopwatch{}; }

std::string lab_stopwatch_line(const World &w)
{
    char buf[96];
    format_stopwatch(buf, sizeof buf, lab_stopwatch(w));
    return buf;
}

// --- the period table ------------------------------------------------------

action_result lab_table_add(World &w, int slot)
{
    int m = lab_probe(w, slot);
    if (m < 0 || !live_mass(w, m))
        return {AR_REFUSED, "Mark a probe to measure its period"};
    period_result p = lab_period(w, slot);
    if (p.count == 0)
        return {AR_REFUSED, "No period yet: run until the probe has crossed its centre twice"};
    period_row row;
    row.mass_index = m;
    row.mass = w.masses[m].mass_val;
    const_mass_ref ms = w.masses[m];
    // Each live spring's constant is kept separately here, unlike the sums in a signature. The row
    // holds copies, so later edits to the structure leave it alone.
    for (int i = 0; i < ms.num_pars; i++) {
        const spring &s = w.springs[ms.pars[i]];
        if (s.status & S_ALIVE)
            row.ks.push_back(s.ks);
    }
    row.period = p.mean;
    row.spread = p.spread;
    row.count = p.count;
    w.lab->table.push_back(row);
    return {AR_DRAW, nullptr};
}

size_t lab_table_size(const World &w) { return w.lab ? w.lab->table.size() : 0; }

// The lab must exist and i must be below lab_table_size. The reference lasts only until the table
// is next added to or cleared.
const period_row &lab_table_row(const World &w, size_t i) { return w.lab->table[i]; }

void lab_table_clear(World &w)
{
    if (w.lab)
        w.lab->table.clear();
}

std::string lab_table_csv(const World &w)
{
    // An empty table goes through the same formatter, so the text before a lab exists matches that
    // of a cleared table.
    return w.lab ? period_table_csv(w.lab->table) : period_table_csv({});
}
