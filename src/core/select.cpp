#include "core/select.h"

#include <cmath>

#include "core/misc.h"
#include "core/obj.h"
#include "core/world.h"

// Picking reach: a mass within sqrt(r^2 + MASS_REACH) of the point, or
// sqrt(r^2 + MASS_ONLY_REACH) when only masses are wanted; a spring within
// SPRING_REACH pixels of its line and of its bounding box.
static const double MASS_REACH = 64.0;
static const double MASS_ONLY_REACH = 2304.0;
static const double SPRING_REACH = 8.0;

static bool is_selected(int status) { return (status & S_SELECTED) != 0; }

static double lo(double a, double b) { return a < b ? a : b; }
static double hi(double a, double b) { return a > b ? a : b; }

static bool in_box(const_mass_ref m, int x0, int y0, int x1, int y1)
{
    return x0 <= m.x && m.x <= x1 && y0 <= m.y && m.y <= y1;
}

int nearest_object(const World &w, int x, int y, char *is_mass)
{
    char masses_only = *is_mass;
    *is_mass = 1;

    int best = -1;
    double thresh = masses_only ? MASS_ONLY_REACH : MASS_REACH;
    double dist_key = (double)w.draw_wid * (double)w.draw_ht;

    // A later mass wins only if it is closer by both measures, so among
    // overlapping discs the lower index keeps ties.
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        if (!(m.status & S_ALIVE))
            continue;
        double dx = m.x - x;
        double dy = m.y - y;
        double d2 = dx * dx + dy * dy;
        double r2 = (double)m.radius * (double)m.radius;
        if (d2 - r2 < thresh && d2 < dist_key) {
            best = i;
            thresh = d2 - r2;
            dist_key = d2;
        }
    }
    if (best != -1)
        return best;
    if (masses_only)
        return -1;

    thresh = SPRING_REACH;
    for (int i = 0; i < w.num_spring; i++) {
        const spring &s = w.springs[i];
        if (!(s.status & S_ALIVE))
            continue;
        double x1 = w.masses[s.m1].x, y1 = w.masses[s.m1].y;
        double x2 = w.masses[s.m2].x, y2 = w.masses[s.m2].y;
        if (!(lo(x1, x2) - SPRING_REACH < x && x < hi(x1, x2) + SPRING_REACH))
            continue;
        if (!(lo(y1, y2) - SPRING_REACH < y && y < hi(y1, y2) + SPRING_REACH))
            continue;
        // Distance from the point to the line a*x + b*y + c = 0 through both ends.
        double a = y2 - y1;
        double b = x1 - x2;
        double c = x2 * y1 - x1 * y2;
        double len = std::sqrt(a * a + b * b);
        // Ends at one point give 0/0, which never passes the test below.
        if (len == 0.0)
            continue;
        double dist = std::fabs(a * x + b * y + c) / len;
        if (dist < thresh) {
            best = i;
            thresh = dist;
            *is_mass = 0;
        }
    }
    return best;
}

// Copies `value` into the panel field when the selection agrees on it, and
// tells whether the panel showed something else.
static bool report(double *field, double value)
{
    bool changed = *field != value;
    *field = value;
    return changed;
}

bool eval_selection(World &w)
{
    bool changed = false;

    int ref = -1;
    bool mass_differs = false, elastic_differs = false, fixed_differs = false;
    for (int i = 0; i < w.num_mass; i++) {
        if (!is_selected(w.masses[i].status))
            continue;
        if (ref == -1) {
            ref = i;
            continue;
        }
        const_mass_ref r = w.masses[ref];
        if (w.masses[i].mass_val != r.mass_val)
            mass_differs = true;
        if (w.masses[i].elastic != r.elastic)
            elastic_differs = true;
        if (((w.masses[i].status & S_FIXED) != 0) != ((r.status & S_FIXED) != 0))
            fixed_differs = true;
    }
    if (ref != -1) {
        const_mass_ref r = w.masses[ref];
        if (!mass_differs)
            changed |= report(&w.params.cur_mass, r.mass_val);
        if (!elastic_differs)
            changed |= report(&w.params.cur_rest, r.elastic);
        if (!fixed_differs) {
            char fixed = (r.status & S_FIXED) ? 1 : 0;
            if (w.params.fix_mass != fixed)
                changed = true;
            w.params.fix_mass = fixed;
        }
    }

    ref = -1;
    bool ks_differs = false, kd_differs = false;
    for (int i = 0; i < w.num_spring; i++) {
        if (!is_selected(w.springs[i].status))
            continue;
        if (ref == -1) {
            ref = i;
            continue;
        }
        if (w.springs[i].ks != w.springs[ref].ks)
            ks_differs = true;
        if (w.springs[i].kd != w.springs[ref].kd)
            kd_differs = true;
    }
    if (ref != -1) {
        if (!ks_differs)
            changed |= report(&w.params.cur_ks, w.springs[ref].ks);
        if (!kd_differs)
            changed |= report(&w.params.cur_kd, w.springs[ref].kd);
    }

    return changed;
}

bool anything_selected(const World &w)
{
    for (int i = 0; i < w.num_mass; i++)
        if (is_selected(w.masses[i].status))
            return true;
    for (int i = 0; i < w.num_spring; i++)
        if (is_selected(w.springs[i].status))
            return true;
    return false;
}

void select_object(World &w, int index, char is_mass, char toggle)
{
    // Callers pass a found index; one that names no slot is ignored rather
    // than written outside the table.
    int n = is_mass ? w.num_mass : w.num_spring;
    if (index < 0 || index >= n)
        return;
    int &status = is_mass ? w.masses[index].status : w.springs[index].status;
    if (toggle)
        status ^= S_SELECTED;
    else
        status |= S_SELECTED;
}

void select_objects(World &w, int x0, int y0, int x1, int y1)
{
    for (int i = 0; i < w.num_mass; i++)
        if ((w.masses[i].status & S_ALIVE) && in_box(w.masses[i], x0, y0, x1, y1))
            w.masses[i].status |= S_SELECTED;
    for (int i = 0; i < w.num_spring; i++) {
        const spring &s = w.springs[i];
        if ((s.status & S_ALIVE) && in_box(w.masses[s.m1], x0, y0, x1, y1) &&
            in_box(w.masses[s.m2], x0, y0, x1, y1))
            w.springs[i].status |= S_SELECTED;
    }
}

void unselect_all(World &w)
{
    for (int i = 0; i < w.num_mass; i++)
        w.masses[i].status &= ~S_SELECTED;
    for (int i = 0; i < w.num_spring; i++)
        w.springs[i].status &= ~S_SELECTED;
}

void select_all(World &w)
{
    for (int i = 0; i < w.num_mass; i++)
        if (w.masses[i].status & S_ALIVE)
            w.masses[i].status |= S_SELECTED;
    for (int i = 0; i < w.num_spring; i++)
        if (w.springs[i].status & S_ALIVE)
            w.springs[i].status |= S_SELECTED;
}

void delete_selected(World &w)
{
    for (int i = 0; i < w.num_mass; i++)
        if (is_selected(w.masses[i].status))
            delete_mass(w, i);
    for (int i = 0; i < w.num_spring; i++)
        if (is_selected(w.springs[i].status))
            delete_spring(w, i);
}

// Attaches the copy spring `s` at one end: to the copy of `m` when `m` was
// duplicated, else to `m` itself.  Returns the mass the end now names.
static int attach_end(World &w, int s, int m, const int *copy_of, int nmap, bool *copied)
{
    int to = m;
    if (m >= 0 && m < nmap && copy_of[m] != -1) {
        to = copy_of[m];
        *copied = true;
    }
    if (to >= 0 && to < w.num_mass)
        add_massparent(w, to, s);
    return to;
}

void duplicate_selected(World &w)
{
    int old_springs = w.num_spring;

    // Source mass index -> index of its copy, -1 when not copied.  Each mass
    // is copied at most once, so this gives what a first-match search of the
    // (source, copy) pairs gives, in constant time per spring end.
    int nmap = w.num_mass;
    int *copy_of = (int *)xmalloc(sizeof(int) * (size_t)(nmap > 0 ? nmap : 1));
    for (int i = 0; i < nmap; i++)
        copy_of[i] = -1;

    // num_mass grows as copies are appended; the copies are unselected and
    // so are not copied again.
    for (int i = 0; i < w.num_mass; i++) {
        if (!is_selected(w.masses[i].status))
            continue;
        int c = create_mass(w);
        w.masses[c] = w.masses[i];
        w.masses[c].status &= ~S_SELECTED;
        w.masses[c].pars = nullptr;
        w.masses[c].num_pars = 0;
        w.masses[c].pars_alloc = 0;
        copy_of[i] = c;
    }

    for (int i = 0; i < old_springs; i++) {
        if (!is_selected(w.springs[i].status))
            continue;
        int c = create_spring(w);
        w.springs[c] = w.springs[i];
        w.springs[c].status &= ~S_SELECTED;
        bool copied = false;
        int m1 = attach_end(w, c, w.springs[c].m1, copy_of, nmap, &copied);
        int m2 = attach_end(w, c, w.springs[c].m2, copy_of, nmap, &copied);
        w.springs[c].m1 = m1;
        w.springs[c].m2 = m2;
        if (!copied)
            delete_spring(w, c);
    }

    free(copy_of);
}

void translate_selobj(World &w, int dx, int dy)
{
    for (int i = 0; i < w.num_mass; i++) {
        if (is_selected(w.masses[i].status)) {
            w.masses[i].x += dx;
            w.masses[i].y += dy;
        }
    }
}

void changevel_selobj(World &w, int vx, int vy, char add)
{
    for (int i = 0; i < w.num_mass; i++) {
        if (!is_selected(w.masses[i].status))
            continue;
        if (add) {
            w.masses[i].vx += vx;
            w.masses[i].vy += vy;
        } else {
            w.masses[i].vx = vx;
            w.masses[i].vy = vy;
        }
    }
}

void tempfixed_obj(World &w, char on)
{
    for (int i = 0; i < w.num_mass; i++) {
        int &st = w.masses[i].status;
        if (!is_selected(st))
            continue;
        if (on) {
            // A mass the user fixed stays fixed without the mark, so the
            // release leaves it fixed.
            st &= ~S_TEMPFIXED;
            if (!(st & S_FIXED))
                st |= S_FIXED | S_TEMPFIXED;
        } else if (st & S_TEMPFIXED) {
            st &= ~S_FIXED;
        }
    }
}

void set_sel_restlen(World &w)
{
    for (int i = 0; i < w.num_spring; i++) {
        spring &s = w.springs[i];
        if (!is_selected(s.status))
            continue;
        double dx = w.masses[s.m1].x - w.masses[s.m2].x;
        double dy = w.masses[s.m1].y - w.masses[s.m2].y;
        s.restlen = std::sqrt(dx * dx + dy * dy);
    }
}

void set_center(World &w)
{
    int found = -1, count = 0;
    for (int i = 0; i < w.num_mass; i++) {
        if (is_selected(w.masses[i].status)) {
            found = i;
            count++;
        }
    }
    if (count == 0)
        w.params.center_id = -1;
    else if (count == 1)
        w.params.center_id = found;
}
