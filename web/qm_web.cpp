// The C functions the web edition calls: the core's store, physics, data
// file, actions, gestures, undo history, pacing and drawing geometry behind
// plain entry points for JavaScript, each on the world whose handle it takes
// first (qm_world_new makes one).  Each is a thin wrapper: what a control
// does is the core's, the page only turns events into these calls.  Files go
// through the core's own reader and writer on Emscripten's in-memory file
// system, so the bytes are those the X program and quivermesh-sim read and
// write.
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "core/actions.h"
#include "core/energy.h"
#include "core/file.h"
#include "core/file_actions.h"
#include "core/gesture.h"
#include "core/look.h"
#include "core/obj.h"
#include "core/pacing.h"
#include "core/panel_rules.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/recovery.h"
#include "core/run_control.h"
#include "core/state_hash.h"
#include "core/typed_value.h"
#include "core/world.h"
#include "qm_world.h"

namespace {

const char IN_NAME[] = "/tmp/in.qmf";
const char OUT_NAME[] = "/tmp/out.qmf";

// Flags of the page's own beside the core's AR_* ones.
enum {
    WF_HANDLED = 64,  // the key was a command: the page keeps it from the browser
    WF_HELP = 128,    // the key asks for the help
};

// Where a load's warnings go in the browser: the module's standard error is
// the console.
const char WARNINGS_WHERE[] = "see the browser console";

// Files of the page live in this folder of the in-memory file system, so
// that a message names them as the user does.
const char FILES_DIR[] = "/files";

int take(qm_world &q, const action_result &r)
{
    q.message = r.message != nullptr ? r.message : "";
    return r.flags;
}

// A file name from the page as a name in FILES_DIR: its last part only
// (after any '/' or '\\'), a leading '~' (which the reader would expand)
// made '_'.  Empty when nothing is left.
void file_name(const char *given, char out[FILE_NAME_SIZE])
{
    const char *base = given;
    for (const char *p = given; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    std::snprintf(out, FILE_NAME_SIZE, "%s", base);
    if (out[0] == '~')
        out[0] = '_';
}

bool write_whole(const char *path, const char *text, int len)
{
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(text, 1, static_cast<size_t>(len), f) == static_cast<size_t>(len);
    return std::fclose(f) == 0 && ok;
}

bool read_whole(const char *path, std::string &out)
{
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr)
        return false;
    out.clear();
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

}  // namespace

extern "C" {

// --- the worlds -----------------------------------------------------------

// A new world with a drawing area of width × height pixels, started as the
// programs start theirs before the first load; null when the module's
// memory cannot hold one.  The page keeps it until qm_world_free.
EMSCRIPTEN_KEEPALIVE qm_world *qm_world_new(int width, int height)
{
    qm_world *q = new (std::nothrow) qm_world(width, height);
    if (q == nullptr)
        return nullptr;
    // The empty world counts as kept: a page that only opens and closes
    // leaves the browser's copy alone.
    q->keeping.begin(q->world);
    mkdir(FILES_DIR, 0777);
    if (chdir(FILES_DIR) != 0)
        std::perror(FILES_DIR);
    return q;
}

// Ends a world and everything it holds; the other worlds go on.  Null is
// no world.
EMSCRIPTEN_KEEPALIVE void qm_world_free(qm_world *q) { delete q; }

// Loads a data file's text (len bytes) as the program's Load File does; the
// file_status of the load, 0 when it succeeded.
EMSCRIPTEN_KEEPALIVE int qm_load_text(qm_world *q, const char *text, int len)
{
    if (len < 0 || !write_whole(IN_NAME, text, len))
        return FS_OPEN_FAILED;
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", IN_NAME);
    file_status st = FS_OK;
    act_file_command(q->world, name, F_LOAD, WARNINGS_WHERE, &st);
    std::remove(IN_NAME);
    return st;
}

// Takes n animation steps; the simulated time afterwards.
EMSCRIPTEN_KEEPALIVE double qm_step(qm_world *q, int n)
{
    World &w = q->world;
    for (int i = 0; i < n; i++)
        animate_obj(w);
    return w.simulated_time;
}

// Writes the structure with the data-file writer; the length of the text,
// which qm_saved_text then points at, or -1 when the write failed.
EMSCRIPTEN_KEEPALIVE int qm_save_text(qm_world *q)
{
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", OUT_NAME);
    file_status st = file_command_status(q->world, name, F_SAVE);
    bool ok = st == FS_OK && read_whole(OUT_NAME, q->saved);
    std::remove(OUT_NAME);
    return ok ? static_cast<int>(q->saved.size()) : -1;
}

EMSCRIPTEN_KEEPALIVE const char *qm_saved_text(qm_world *q) { return q->saved.data(); }

// The state of every live mass in table order, four doubles each: x, y,
// vx, vy.  The count of masses; qm_state_data then points at the values.
EMSCRIPTEN_KEEPALIVE int qm_read_state(qm_world *q)
{
    const World &w = q->world;
    q->state.clear();
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        if (!(m.status & S_ALIVE))
            continue;
        q->state.insert(q->state.end(), {m.x, m.y, m.vx, m.vy});
    }
    return static_cast<int>(q->state.size() / 4);
}

EMSCRIPTEN_KEEPALIVE const double *qm_state_data(qm_world *q) { return q->state.data(); }

// The hash of the present state as 16 hexadecimal digits, the line
// quivermesh-sim --hash prints (core/state_hash.h).
EMSCRIPTEN_KEEPALIVE const char *qm_state_hash(qm_world *q)
{
    return format_state_hash(state_hash(q->world), q->hash_text);
}

// Chooses the spring kernel (0 the fastest available, 1 the plain loop, 2
// SSE2) for every world; the name of the kernel in use.
EMSCRIPTEN_KEEPALIVE const char *qm_set_kernel(int k)
{
    const spring_kernel kinds[] = {spring_kernel::best, spring_kernel::scalar, spring_kernel::sse2};
    spring_kernel chosen = k >= 0 && k < 3 ? kinds[k] : spring_kernel::best;
    return spring_kernel_name(phys_set_spring_kernel(chosen));
}

// --- the message of the latest call ------------------------------------

// The message the latest action call on this world left ("" when none), as
// the X program's strip would show it.
EMSCRIPTEN_KEEPALIVE const char *qm_message(qm_world *q) { return q->message.c_str(); }

// --- the panel: sliders, toggles, forces, commands -----------------------

EMSCRIPTEN_KEEPALIVE int qm_slider_count(qm_world *) { return SL_NUM; }

// The label the panel shows: the table's, or for the two force sliders the
// names of the current force's values.
EMSCRIPTEN_KEEPALIVE const char *qm_slider_label(qm_world *q, int i)
{
    return slider_shown(q->world, i).label;
}

EMSCRIPTEN_KEEPALIVE const char *qm_slider_format(qm_world *q, int i)
{
    return slider_shown(q->world, i).format;
}

EMSCRIPTEN_KEEPALIVE double qm_slider_min(qm_world *q, int i)
{
    return slider_shown(q->world, i).min;
}

EMSCRIPTEN_KEEPALIVE double qm_slider_max(qm_world *q, int i)
{
    return slider_shown(q->world, i).max;
}

EMSCRIPTEN_KEEPALIVE double qm_slider_step(qm_world *q, int i)
{
    return slider_shown(q->world, i).step;
}

EMSCRIPTEN_KEEPALIVE double qm_slider_value(qm_world *q, int i)
{
    const double *v = slider_value(q->world, i);
    return v != nullptr ? *v : 0.0;
}

// The value as the X panel prints it: the table's format, without the
// padding.
EMSCRIPTEN_KEEPALIVE const char *qm_slider_text(qm_world *q, int i)
{
    const double *v = slider_value(q->world, i);
    q->slider_text[0] = '\0';
    if (v != nullptr)
        std::snprintf(q->slider_text, sizeof q->slider_text, slider_shown(q->world, i).format, *v);
    const char *p = q->slider_text;
    while (*p == ' ')
        p++;
    return p;
}

// What a change of the time step does to the run: its pacing starts
// afresh from the step taken next.
static int paced_anew(qm_world *q, int i, int flags)
{
    if (i == SL_DT && !(flags & AR_REFUSED))
        pace_restart(q->world.run.pace);
    return flags;
}

// A value dragged into slider i (core/panel_rules.h, act_set_slider): an
// undo step, the value brought within the range, then what the X panel's
// slider does with it.  A value that is no finite number changes nothing.
EMSCRIPTEN_KEEPALIVE int qm_set_slider(qm_world *q, int i, double v)
{
    return paced_anew(q, i, take(*q, act_set_slider(q->world, i, v)));
}

// A value typed into slider i's number field, read as the X panel reads
// it (act_slider_text): a decimal comma taken, a number past the range set
// to the limit with a message, a text that is no number refused
// (AR_REFUSED) with a message while the field keeps it.
EMSCRIPTEN_KEEPALIVE int qm_set_slider_text(qm_world *q, int i, const char *text)
{
    return paced_anew(q, i, take(*q, act_slider_text(q->world, i, text)));
}

// Whether a typed character can be part of a number; the field takes no
// other, as the X panel's entry.
EMSCRIPTEN_KEEPALIVE int qm_typed_char(qm_world *, int c) { return typed_char(c) ? 1 : 0; }

// The checkboxes, k: 0 Fixed Mass, 1 Show Springs, 2 Adaptive Time Step,
// 3 Grid Snap, 4-7 the walls top, left, right, bottom.
EMSCRIPTEN_KEEPALIVE int qm_toggle(qm_world *q, int k)
{
    const char *v = check_box_flag(q->world, k);
    return v != nullptr && *v != 0;
}

EMSCRIPTEN_KEEPALIVE int qm_set_toggle(qm_world *q, int k, int on)
{
    return take(*q, act_check_box(q->world, k, on != 0));
}

// The four forces (0 gravity, 1 centre of mass, 2 pointer attraction, 3
// wall repulsion): on or off, and which one the force sliders show.
EMSCRIPTEN_KEEPALIVE int qm_force_on(qm_world *q, int f)
{
    return f >= 0 && f < BF_NUM && q->world.params.force_on[f] != 0;
}

EMSCRIPTEN_KEEPALIVE int qm_current_force(qm_world *q) { return q->world.chosen_force; }

// Switching a force on also makes it the one the sliders show, as its
// button in the X panel does (act_switch_force).
EMSCRIPTEN_KEEPALIVE int qm_set_force(qm_world *q, int f, int on)
{
    return take(*q, act_switch_force(q->world, f, on != 0));
}

EMSCRIPTEN_KEEPALIVE int qm_select_force(qm_world *q, int f)
{
    return take(*q, act_choose_force(q->world, f));
}

// The panel's command buttons, k: 0 Set Center, 1 Set Rest Length,
// 2 Select all, 3 Delete, 4 Save State, 5 Restore State, 6 Duplicate,
// 7 Reset.
EMSCRIPTEN_KEEPALIVE int qm_command(qm_world *q, int k)
{
    World &w = q->world;
    q->message.clear();
    action_result (*const commands[])(World &) = {
        act_set_center, act_set_rest_length, act_select_all, act_delete,
        act_save_state, act_restore_state,   act_duplicate,  act_reset};
    if (k < 0 || k >= (int)(sizeof commands / sizeof commands[0]))
        return AR_NONE;
    int flags = take(*q, commands[k](w));
    if (flags & AR_ALL)
        pace_restart(w.run.pace);
    return flags;
}

// Undo and redo stop a run first (act_undo, act_redo).
EMSCRIPTEN_KEEPALIVE int qm_undo(qm_world *q) { return take(*q, act_undo(q->world)); }
EMSCRIPTEN_KEEPALIVE int qm_redo(qm_world *q) { return take(*q, act_redo(q->world)); }
EMSCRIPTEN_KEEPALIVE int qm_can_undo(qm_world *q) { return can_undo(q->world); }
EMSCRIPTEN_KEEPALIVE int qm_can_redo(qm_world *q) { return can_redo(q->world); }

// --- the run -------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int qm_running(qm_world *q) { return q->world.run.running; }

// Go! pressed or released (on: start).
EMSCRIPTEN_KEEPALIVE int qm_run(qm_world *q, int on)
{
    q->message.clear();
    run_set_running(q->world, on != 0);
    return AR_DRAW;
}

// The steps of one animation frame: every step the pacer says is due, for
// at most budget_ms of wall time (unpaced: as many as fit).  AR_DRAW when a
// step was taken; the message tells of masses the run removed.  The page
// draws every frame that stepped, so the steps are drawn ones
// (act_steps_drawn: an adaptive step grown past the Time Step slider's
// range shown within it, as the X program shows it).
EMSCRIPTEN_KEEPALIVE int qm_run_frame(qm_world *q, double budget_ms)
{
    World &w = q->world;
    q->message.clear();
    if (!w.run.running)
        return AR_NONE;
    double start = pace_clock();
    int flags = AR_NONE;
    while (w.run.wait(pace_clock()) <= 0) {
        run_step_result r = run_step(w);
        flags |= AR_DRAW;
        if (r.message != nullptr)
            q->message = r.message;
        if ((pace_clock() - start) * 1000.0 >= budget_ms)
            break;
    }
    if (flags & AR_DRAW)
        flags |= act_steps_drawn(w).flags;
    return flags;
}

// '.': one step while stopped.
EMSCRIPTEN_KEEPALIVE int qm_single_step(qm_world *q)
{
    World &w = q->world;
    q->message.clear();
    int flags = take(*q, run_single_step(w));
    if (flags & AR_DRAW)
        flags |= act_steps_drawn(w).flags;
    return flags;
}

EMSCRIPTEN_KEEPALIVE double qm_speed(qm_world *q) { return q->world.run.speed(); }

// Live masses, the rubber band's not counted.
EMSCRIPTEN_KEEPALIVE int qm_live_masses(qm_world *q) { return count_live_masses(q->world); }

// The status line: time, step, speed, counts, energy.
EMSCRIPTEN_KEEPALIVE const char *qm_status(qm_world *q)
{
    run_status_line(q->world, q->status_line, sizeof q->status_line);
    return q->status_line;
}

// --- the command keys ----------------------------------------------------

// A key: code is the typed character (a control character for Ctrl with a
// letter) or KEY_DELETE (-1) for Delete and BackSpace.  Does what the X
// program does for it; WF_HANDLED when it was a command, WF_HELP for the
// help.  Quit is no command of a page.
EMSCRIPTEN_KEEPALIVE int qm_key(qm_world *q, int code)
{
    World &w = q->world;
    q->message.clear();
    switch (command_key(code)) {
    case KC_DELETE: act_delete(w); return WF_HANDLED | AR_DRAW;
    case KC_REFRESH: return WF_HANDLED | AR_ALL;
    case KC_UNDO: return WF_HANDLED | qm_undo(q);
    case KC_REDO: return WF_HANDLED | qm_redo(q);
    case KC_RUN_TOGGLE: run_set_running(w, !w.run.running); return WF_HANDLED | AR_DRAW;
    case KC_SINGLE_STEP: return WF_HANDLED | qm_single_step(q);
    case KC_FASTER: w.run.faster(); return WF_HANDLED;
    case KC_SLOWER: w.run.slower(); return WF_HANDLED;
    case KC_UNPACED: w.run.unpaced(); return WF_HANDLED;
    case KC_HELP: return WF_HANDLED | WF_HELP;
    case KC_HASH: {
        char line[STATE_HASH_LINE_SIZE];
        q->message = state_hash_line(w, line);
        return WF_HANDLED;
    }
    // The page has its Recover button; Ctrl+R stays the browser's.
    case KC_RECOVER:
    case KC_QUIT:
    case KC_NONE: break;
    }
    return AR_NONE;
}

// --- the editing gestures, at drawing-area pixels (y down) ---------------

EMSCRIPTEN_KEEPALIVE int qm_mode(qm_world *q) { return q->edit_mode; }

EMSCRIPTEN_KEEPALIVE void qm_set_mode(qm_world *q, int m)
{
    if (m == M_EDIT || m == M_MASS || m == M_SPRING)
        q->edit_mode = m;
}

// button: 1 left, 2 middle, 3 right; t: the event's time in milliseconds.
EMSCRIPTEN_KEEPALIVE int qm_pointer_down(qm_world *q, int x, int y, int button, int shift)
{
    q->message.clear();
    for (motion_sample &m : q->ring)
        m = motion_sample{0, 0, 0};
    q->ring_offset = 0;
    World &w = q->world;
    return gesture_press(w, q->edit_mode, w.run.running, x, y, button, shift != 0);
}

EMSCRIPTEN_KEEPALIVE int qm_pointer_move(qm_world *q, int x, int y, int t)
{
    q->ring[q->ring_offset] = motion_sample{x, y, t};
    q->ring_offset = (q->ring_offset + 1) % MOTION_SAMPLES;
    return gesture_motion(q->world, x, y);
}

EMSCRIPTEN_KEEPALIVE int qm_pointer_up(qm_world *q, int x, int y, int button)
{
    World &w = q->world;
    q->message.clear();
    if (!gesture_active(w))
        return AR_NONE;
    int vx = 0, vy = 0;
    throw_velocity(q->ring, q->ring_offset, &vx, &vy);
    return gesture_release(w, x, y, button, w.run.running, vx, vy);
}

EMSCRIPTEN_KEEPALIVE int qm_gesture_active(qm_world *q) { return gesture_active(q->world); }

// What the gesture shows over the drawing: kind (0 none, 1 box, 2 mass,
// 3 spring), x0, y0, x1, y1, radius.
EMSCRIPTEN_KEEPALIVE const int *qm_overlay(qm_world *q)
{
    World &w = q->world;
    gesture_end_if_stale(w);
    gesture_overlay o = gesture_overlay_now(w);
    int v[6] = {(int)o.kind, o.x0, o.y0, o.x1, o.y1, o.radius};
    std::memcpy(q->overlay_data, v, sizeof v);
    return q->overlay_data;
}

// --- the drawing ---------------------------------------------------------

// The scene in drawing order as ints: a header of 11 (the counts of
// springs, selected springs, discs, selected discs, rings, selected rings,
// whether there is a centre outline, its x, y, width, height), then each
// segment as x1 y1 x2 y2 and each square as x y side, in that order.
EMSCRIPTEN_KEEPALIVE const int *qm_scene(qm_world *q)
{
    look_scene &scene = q->scene;
    std::vector<int> &data = q->scene_data;
    build_scene(q->world, scene);
    data.clear();
    const std::vector<look_segment> *segs[] = {&scene.springs, &scene.selected_springs};
    const std::vector<look_square> *sqs[] = {&scene.discs, &scene.selected_discs, &scene.rings,
                                             &scene.selected_rings};
    for (auto *v : segs)
        data.push_back((int)v->size());
    for (auto *v : sqs)
        data.push_back((int)v->size());
    data.push_back(scene.has_centre ? 1 : 0);
    data.insert(data.end(), scene.centre, scene.centre + 4);
    for (auto *v : segs)
        for (const look_segment &g : *v)
            data.insert(data.end(), {g.x1, g.y1, g.x2, g.y2});
    for (auto *v : sqs)
        for (const look_square &s : *v)
            data.insert(data.end(), {s.x, s.y, s.side});
    return data.data();
}

// --- the kept copy ---------------------------------------------------------

// The page keeps the structure in the browser's storage by the recovery
// file's rule: written when the history moved since the last good write, at
// most every RECOVERY_INTERVAL seconds, a failure waiting out the interval
// too.  The page does the writing; these only keep the count and the clock.

EMSCRIPTEN_KEEPALIVE double qm_recovery_interval(qm_world *) { return RECOVERY_INTERVAL; }

// 1 when a write is due at now (seconds, any monotonic clock); at_once
// (the page is being left) waives the interval, not the change.
EMSCRIPTEN_KEEPALIVE int qm_keep_due(qm_world *q, double now, int at_once)
{
    return q->keeping.due(now, q->world, at_once != 0);
}

// Tells of a write made at now: ok when it took, so that the structure as
// it is now counts as kept.
EMSCRIPTEN_KEEPALIVE void qm_keep_done(qm_world *q, double now, int ok)
{
    q->keeping.wrote(now, q->world, ok != 0);
}

// --- files -----------------------------------------------------------------

// Loads (insert 0) or inserts (1) the data file text of len bytes, named
// name (a picked or dropped file keeps its own name, extension or not),
// after an undo step, as the X program's Load File and Insert File do; the
// message says what happened as the X program's strip does.  AR_ALL when it
// was read, AR_REFUSED when not.
EMSCRIPTEN_KEEPALIVE int qm_open_file(qm_world *q, const char *name, const char *text, int len,
                                      int insert)
{
    World &w = q->world;
    q->message.clear();
    int command = insert ? F_INSERT : F_LOAD;
    char path[FILE_NAME_SIZE];
    file_name(name, path);
    if (path[0] == '\0' || len < 0 || !write_whole(path, text, len)) {
        // Nothing to read: the message only.
        file_status st = path[0] == '\0' ? FS_EMPTY_NAME : FS_OPEN_FAILED;
        int error = st == FS_OPEN_FAILED ? errno : 0;
        if (path[0] != '\0')
            std::remove(path);
        char line[2 * FILE_NAME_SIZE + 128];
        file_outcome_line(w, line, sizeof line, path, command, st, error, WARNINGS_WHERE);
        q->message = line;
        return AR_REFUSED;
    }
    // The undo step is kept only for a load that succeeded: a failed one
    // leaves the history, and so the browser's copy, as they were.
    int flags = take(*q, act_open_path(w, path, insert != 0, WARNINGS_WHERE));
    std::remove(path);
    if (flags & AR_ALL)
        pace_restart(w.run.pace);
    return flags;
}

// Saves the structure with the data-file writer under name (".qmf" added
// as the X program adds it); the length of the text (qm_saved_text points
// at it, qm_saved_name is the name with its extension), or -1 with the
// message saying why.
EMSCRIPTEN_KEEPALIVE int qm_save_file(qm_world *q, const char *name)
{
    World &w = q->world;
    q->message.clear();
    char path[FILE_NAME_SIZE];
    file_name(name, path);
    file_status st = file_command_status(w, path, F_SAVE);
    int error = errno;
    const char *target = st == FS_OK ? extend_file(path) : nullptr;
    bool ok = target != nullptr && read_whole(target, q->saved);
    if (target != nullptr) {
        q->saved_name = target;
        std::remove(target);
    }
    if (st == FS_OK && !ok) {
        st = FS_WRITE_FAILED;
        error = errno;
    }
    char line[2 * FILE_NAME_SIZE + 128];
    file_outcome_message(w, line, sizeof line, path, F_SAVE, st, error, WARNINGS_WHERE);
    q->message = line;
    return ok ? static_cast<int>(q->saved.size()) : -1;
}

EMSCRIPTEN_KEEPALIVE const char *qm_saved_name(qm_world *q) { return q->saved_name.c_str(); }

}  // extern "C"
