// The C functions the web edition calls: the core's store, physics, data
// file, actions, gestures, undo history, pacing and drawing geometry behind
// plain entry points for JavaScript.  Each is a thin wrapper: what a control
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
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "core/actions.h"
#include "core/energy.h"
#include "core/file.h"
#include "core/gesture.h"
#include "core/history.h"
#include "core/look.h"
#include "core/obj.h"
#include "core/pacing.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/recovery.h"
#include "core/run_control.h"
#include "core/state_hash.h"
#include "core/typed_value.h"
#include "core/world.h"
#include "core/world_init.h"

namespace {

const char IN_NAME[] = "/tmp/in.qmf";
const char OUT_NAME[] = "/tmp/out.qmf";

std::string saved;
std::vector<double> state;

// When the browser's copy of the structure is due (qm_keep_due).
keep_schedule keeping;

// The page's world: made by the first qm_init, started over by the later
// ones.  Every entry point works on it.
World *page_world = nullptr;

// The page's own state, as the X program keeps it in its panel and loop:
// the editing mode, the pointer samples of a throw, and the message of the
// latest call ("" for none).
int edit_mode = M_EDIT;
motion_sample ring[MOTION_SAMPLES];
int ring_offset;
std::string message;
std::string saved_name;
look_scene scene;
std::vector<int> scene_data;
int overlay_data[6];
char status_line[STATUS_LINE_SIZE];
char slider_text_buf[64];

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

int take(const action_result &r)
{
    message = r.message != nullptr ? r.message : "";
    return r.flags;
}

// The force sliders' values kept within the current force's range, as the
// X panel's redisplay of those sliders does.
void clamp_force_sliders(World &w)
{
    for (int i : {(int)SL_FORCE1, (int)SL_FORCE2})
        clamp_value(slider_var(w.params, i, w.chosen_force), slider_min(i, w.chosen_force),
                    slider_max(i, w.chosen_force));
}

char *toggle_var(World &w, int k)
{
    sim_state &p = w.params;
    char *vars[] = {&p.fix_mass, &p.show_spring, &p.adaptive_step, &p.grid_snap,
                    &p.w_top,    &p.w_left,      &p.w_right,       &p.w_bottom};
    return k >= 0 && k < 8 ? vars[k] : nullptr;
}

enum { T_FIXED_MASS = 0 };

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

int undo_redo(World &w, bool redo)
{
    run_set_running(w, false);
    int flags = take(redo ? act_redo(w) : act_undo(w));
    if (!(flags & AR_REFUSED)) {
        clamp_force_sliders(w);
        pace_restart(w.run.pace);
    }
    return flags;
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

// Starts an empty world with a drawing area of width × height pixels, as
// the programs do before their first load.
EMSCRIPTEN_KEEPALIVE void qm_init(int width, int height)
{
    if (page_world == nullptr)
        page_world = new World(width, height);
    else
        world_init(*page_world, width, height);
    World &w = *page_world;
    // The empty world counts as kept: a page that only opens and closes
    // leaves the browser's copy alone.
    keeping = keep_schedule{};
    keeping.written_changes = history_changes(w);
    w.run = run_control{};
    edit_mode = M_EDIT;
    message.clear();
    mkdir(FILES_DIR, 0777);
    if (chdir(FILES_DIR) != 0)
        std::perror(FILES_DIR);
}

// Loads a data file's text (len bytes); the file_status of the load, 0 when
// it succeeded.  The sliders' limits apply afterwards, as after a load in
// the program.
EMSCRIPTEN_KEEPALIVE int qm_load_text(const char *text, int len)
{
    World &w = *page_world;
    if (len < 0 || !write_whole(IN_NAME, text, len))
        return FS_OPEN_FAILED;
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", IN_NAME);
    file_status st = file_command_status(w, name, F_LOAD);
    std::remove(IN_NAME);
    if (st == FS_OK)
        clamp_to_sliders(w.params, 0);
    return st;
}

// Takes n animation steps; the simulated time afterwards.
EMSCRIPTEN_KEEPALIVE double qm_step(int n)
{
    World &w = *page_world;
    for (int i = 0; i < n; i++)
        animate_obj(w);
    return w.simulated_time;
}

// Writes the structure with the data-file writer; the length of the text,
// which qm_saved_text then points at, or -1 when the write failed.
EMSCRIPTEN_KEEPALIVE int qm_save_text()
{
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", OUT_NAME);
    file_status st = file_command_status(*page_world, name, F_SAVE);
    bool ok = st == FS_OK && read_whole(OUT_NAME, saved);
    std::remove(OUT_NAME);
    return ok ? static_cast<int>(saved.size()) : -1;
}

EMSCRIPTEN_KEEPALIVE const char *qm_saved_text() { return saved.data(); }

// The state of every live mass in table order, four doubles each: x, y,
// vx, vy.  The count of masses; qm_state_data then points at the values.
EMSCRIPTEN_KEEPALIVE int qm_read_state()
{
    const World &w = *page_world;
    state.clear();
    for (int i = 0; i < w.num_mass; i++) {
        const mass &m = w.masses[i];
        if (!(m.status & S_ALIVE))
            continue;
        state.insert(state.end(), {m.x, m.y, m.vx, m.vy});
    }
    return static_cast<int>(state.size() / 4);
}

EMSCRIPTEN_KEEPALIVE const double *qm_state_data() { return state.data(); }

// The hash of the present state as 16 hexadecimal digits, the line
// quivermesh-sim --hash prints (core/state_hash.h).
EMSCRIPTEN_KEEPALIVE const char *qm_state_hash()
{
    thread_local char text[STATE_HASH_TEXT_SIZE];
    return format_state_hash(state_hash(*page_world), text);
}

// Chooses the spring kernel (0 the fastest available, 1 the plain loop, 2
// SSE2); the name of the kernel in use.
EMSCRIPTEN_KEEPALIVE const char *qm_set_kernel(int k)
{
    const spring_kernel kinds[] = {spring_kernel::best, spring_kernel::scalar, spring_kernel::sse2};
    spring_kernel chosen = k >= 0 && k < 3 ? kinds[k] : spring_kernel::best;
    return spring_kernel_name(phys_set_spring_kernel(chosen));
}

// --- the message of the latest call ------------------------------------

// The message the latest action call left ("" when none), as the X
// program's strip would show it.
EMSCRIPTEN_KEEPALIVE const char *qm_message() { return message.c_str(); }

// --- the panel: sliders, toggles, forces, commands -----------------------

EMSCRIPTEN_KEEPALIVE int qm_slider_count() { return SL_NUM; }

// The label the panel shows: the table's, or for the two force sliders the
// names of the current force's values.
EMSCRIPTEN_KEEPALIVE const char *qm_slider_label(int i)
{
    return i >= 0 && i < SL_NUM ? slider_label(i, page_world->chosen_force) : "";
}

EMSCRIPTEN_KEEPALIVE const char *qm_slider_format(int i)
{
    return i >= 0 && i < SL_NUM ? slider_limits[i].format : "";
}

EMSCRIPTEN_KEEPALIVE double qm_slider_min(int i)
{
    return i >= 0 && i < SL_NUM ? slider_min(i, page_world->chosen_force) : 0.0;
}

EMSCRIPTEN_KEEPALIVE double qm_slider_max(int i)
{
    return i >= 0 && i < SL_NUM ? slider_max(i, page_world->chosen_force) : 0.0;
}

EMSCRIPTEN_KEEPALIVE double qm_slider_step(int i)
{
    return i >= 0 && i < SL_NUM ? slider_limits[i].step : 0.0;
}

EMSCRIPTEN_KEEPALIVE double qm_slider_value(int i)
{
    World &w = *page_world;
    return i >= 0 && i < SL_NUM ? *slider_var(w.params, i, w.chosen_force) : 0.0;
}

// The value as the X panel prints it: the table's format, without the
// padding.
EMSCRIPTEN_KEEPALIVE const char *qm_slider_text(int i)
{
    World &w = *page_world;
    slider_text_buf[0] = '\0';
    if (i >= 0 && i < SL_NUM)
        std::snprintf(slider_text_buf, sizeof slider_text_buf, slider_limits[i].format,
                      *slider_var(w.params, i, w.chosen_force));
    const char *p = slider_text_buf;
    while (*p == ' ')
        p++;
    return p;
}

// A value typed or dragged into slider i: an undo step, the value clamped
// to the range, then what the X panel's slider does with it (applied to the
// selection for the four values of new objects).  A value that is no finite
// number changes nothing.
EMSCRIPTEN_KEEPALIVE int qm_set_slider(int i, double v)
{
    World &w = *page_world;
    message.clear();
    if (i < 0 || i >= SL_NUM || !std::isfinite(v))
        return AR_NONE;
    history_record(w);
    double *var = slider_var(w.params, i, w.chosen_force);
    *var = v;
    clamp_value(var, slider_min(i, w.chosen_force), slider_max(i, w.chosen_force));
    if (i == SL_DT)
        pace_restart(w.run.pace);
    return take(act_slider(w, slider_limits[i].id)) | AR_DRAW;
}

// A value typed into slider i's number field, read as the X panel reads
// it: a decimal comma taken, a number past the range set to the limit with
// a message, a text that is no number refused (AR_REFUSED) with a message
// while the field keeps it.  Nothing but blanks changes nothing.
EMSCRIPTEN_KEEPALIVE int qm_set_slider_text(int i, const char *text)
{
    const World &w = *page_world;
    message.clear();
    if (i < 0 || i >= SL_NUM || text == nullptr)
        return AR_NONE;
    double lo = slider_min(i, w.chosen_force), hi = slider_max(i, w.chosen_force);
    typed_value r = read_typed_value(text, lo, hi);
    if (r.kind == TYPED_EMPTY)
        return AR_NONE;
    char said[160];
    typed_value_message(said, sizeof said, r, slider_name(i, w.chosen_force), text,
                        slider_limits[i].format, lo, hi);
    if (r.kind == TYPED_NOT_NUMBER) {
        message = said;
        return AR_REFUSED;
    }
    int flags = qm_set_slider(i, r.value);
    if (message.empty())
        message = said;
    return flags;
}

// Whether a typed character can be part of a number; the field takes no
// other, as the X panel's entry.
EMSCRIPTEN_KEEPALIVE int qm_typed_char(int c) { return typed_char(c) ? 1 : 0; }

// The checkboxes, k: 0 Fixed Mass, 1 Show Springs, 2 Adaptive Time Step,
// 3 Grid Snap, 4-7 the walls top, left, right, bottom.
EMSCRIPTEN_KEEPALIVE int qm_toggle(int k)
{
    char *v = toggle_var(*page_world, k);
    return v != nullptr && *v != 0;
}

EMSCRIPTEN_KEEPALIVE int qm_set_toggle(int k, int on)
{
    World &w = *page_world;
    message.clear();
    char *v = toggle_var(w, k);
    if (v == nullptr)
        return AR_NONE;
    history_record(w);
    *v = on ? 1 : 0;
    if (k == T_FIXED_MASS)
        return take(act_fixed_mass(w)) | AR_DRAW;
    return AR_DRAW;
}

// The four forces (0 gravity, 1 centre of mass, 2 pointer attraction, 3
// wall repulsion): on or off, and which one the force sliders show.
EMSCRIPTEN_KEEPALIVE int qm_force_on(int f)
{
    return f >= 0 && f < BF_NUM && page_world->params.bf_mode[f] > 0;
}

EMSCRIPTEN_KEEPALIVE int qm_current_force() { return page_world->chosen_force; }

// Switching a force on also makes it the one the sliders show, as its
// button in the X panel does.
EMSCRIPTEN_KEEPALIVE int qm_set_force(int f, int on)
{
    World &w = *page_world;
    message.clear();
    if (f < 0 || f >= BF_NUM)
        return AR_NONE;
    history_record(w);
    w.params.bf_mode[f] = on ? 4 + f : -1;
    if (on) {
        w.chosen_force = f;
        clamp_force_sliders(w);
    }
    return AR_DRAW;
}

EMSCRIPTEN_KEEPALIVE int qm_select_force(int f)
{
    World &w = *page_world;
    message.clear();
    if (f < 0 || f >= BF_NUM)
        return AR_NONE;
    history_record(w);
    w.chosen_force = f;
    clamp_force_sliders(w);
    return AR_DRAW;
}

// The panel's command buttons, k: 0 Set Center, 1 Set Rest Length,
// 2 Select all, 3 Delete, 4 Save State, 5 Restore State, 6 Duplicate,
// 7 Reset.
EMSCRIPTEN_KEEPALIVE int qm_command(int k)
{
    World &w = *page_world;
    message.clear();
    action_result (*const commands[])(World &) = {
        act_set_center, act_set_rest_length, act_select_all, act_delete,
        act_save_state, act_restore_state,   act_duplicate,  act_reset};
    if (k < 0 || k >= (int)(sizeof commands / sizeof commands[0]))
        return AR_NONE;
    int flags = take(commands[k](w));
    if (flags & AR_ALL) {
        clamp_force_sliders(w);
        pace_restart(w.run.pace);
    }
    return flags;
}

EMSCRIPTEN_KEEPALIVE int qm_undo() { return undo_redo(*page_world, false); }
EMSCRIPTEN_KEEPALIVE int qm_redo() { return undo_redo(*page_world, true); }
EMSCRIPTEN_KEEPALIVE int qm_can_undo() { return history_can_undo(*page_world); }
EMSCRIPTEN_KEEPALIVE int qm_can_redo() { return history_can_redo(*page_world); }

// --- the run -------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int qm_running() { return page_world->run.running; }

// Go! pressed or released (on: start).
EMSCRIPTEN_KEEPALIVE int qm_run(int on)
{
    message.clear();
    run_set_running(*page_world, on != 0);
    return AR_DRAW;
}

// The steps of one animation frame: every step the pacer says is due, for
// at most budget_ms of wall time (unpaced: as many as fit).  AR_DRAW when a
// step was taken; the message tells of masses the run removed.
// The X program's time-step slider, redrawn with the drawing while the
// adaptive step is on, brings a step grown past its range back within it;
// the page's panel does the same after every drawn step, so that both save
// the same step.
static void show_time_step(World &w)
{
    if (w.params.adaptive_step)
        clamp_value(&w.params.cur_dt, slider_min(SL_DT, w.chosen_force),
                    slider_max(SL_DT, w.chosen_force));
}

EMSCRIPTEN_KEEPALIVE int qm_run_frame(double budget_ms)
{
    World &w = *page_world;
    message.clear();
    if (!w.run.running)
        return AR_NONE;
    double start = pace_clock();
    int flags = AR_NONE;
    while (w.run.wait(pace_clock()) <= 0) {
        run_step_result r = run_step(w);
        flags |= AR_DRAW;
        if (r.message != nullptr)
            message = r.message;
        if ((pace_clock() - start) * 1000.0 >= budget_ms)
            break;
    }
    if (flags & AR_DRAW)
        show_time_step(w);
    return flags;
}

// '.': one step while stopped.
EMSCRIPTEN_KEEPALIVE int qm_single_step()
{
    World &w = *page_world;
    message.clear();
    int flags = take(run_single_step(w));
    if (flags & AR_DRAW)
        show_time_step(w);
    return flags;
}

EMSCRIPTEN_KEEPALIVE double qm_speed() { return page_world->run.speed(); }

// Live masses, the rubber band's not counted.
EMSCRIPTEN_KEEPALIVE int qm_live_masses() { return count_live_masses(*page_world); }

// The status line: time, step, speed, counts, energy.
EMSCRIPTEN_KEEPALIVE const char *qm_status()
{
    run_status_line(*page_world, status_line, sizeof status_line);
    return status_line;
}

// --- the command keys ----------------------------------------------------

// A key: code is the typed character (a control character for Ctrl with a
// letter) or KEY_DELETE (-1) for Delete and BackSpace.  Does what the X
// program does for it; WF_HANDLED when it was a command, WF_HELP for the
// help.  Quit is no command of a page.
EMSCRIPTEN_KEEPALIVE int qm_key(int code)
{
    World &w = *page_world;
    message.clear();
    switch (command_key(code)) {
    case KC_DELETE: act_delete(w); return WF_HANDLED | AR_DRAW;
    case KC_REFRESH: return WF_HANDLED | AR_ALL;
    case KC_UNDO: return WF_HANDLED | undo_redo(w, false);
    case KC_REDO: return WF_HANDLED | undo_redo(w, true);
    case KC_RUN_TOGGLE: run_set_running(w, !w.run.running); return WF_HANDLED | AR_DRAW;
    case KC_SINGLE_STEP: return WF_HANDLED | qm_single_step();
    case KC_FASTER: w.run.faster(); return WF_HANDLED;
    case KC_SLOWER: w.run.slower(); return WF_HANDLED;
    case KC_UNPACED: w.run.unpaced(); return WF_HANDLED;
    case KC_HELP: return WF_HANDLED | WF_HELP;
    case KC_HASH: {
        char line[STATE_HASH_LINE_SIZE];
        message = state_hash_line(w, line);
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

EMSCRIPTEN_KEEPALIVE int qm_mode() { return edit_mode; }

EMSCRIPTEN_KEEPALIVE void qm_set_mode(int m)
{
    if (m == M_EDIT || m == M_MASS || m == M_SPRING)
        edit_mode = m;
}

// button: 1 left, 2 middle, 3 right; t: the event's time in milliseconds.
EMSCRIPTEN_KEEPALIVE int qm_pointer_down(int x, int y, int button, int shift)
{
    message.clear();
    for (motion_sample &m : ring)
        m = motion_sample{0, 0, 0};
    ring_offset = 0;
    World &w = *page_world;
    return gesture_press(w, edit_mode, w.run.running, x, y, button, shift != 0);
}

EMSCRIPTEN_KEEPALIVE int qm_pointer_move(int x, int y, int t)
{
    ring[ring_offset] = motion_sample{x, y, t};
    ring_offset = (ring_offset + 1) % MOTION_SAMPLES;
    return gesture_motion(*page_world, x, y);
}

EMSCRIPTEN_KEEPALIVE int qm_pointer_up(int x, int y, int button)
{
    World &w = *page_world;
    message.clear();
    if (!gesture_active(w))
        return AR_NONE;
    int vx = 0, vy = 0;
    throw_velocity(ring, ring_offset, &vx, &vy);
    return gesture_release(w, x, y, button, w.run.running, vx, vy);
}

EMSCRIPTEN_KEEPALIVE int qm_gesture_active() { return gesture_active(*page_world); }

// What the gesture shows over the drawing: kind (0 none, 1 box, 2 mass,
// 3 spring), x0, y0, x1, y1, radius.
EMSCRIPTEN_KEEPALIVE const int *qm_overlay()
{
    World &w = *page_world;
    gesture_end_if_stale(w);
    gesture_overlay o = gesture_overlay_now(w);
    int v[6] = {(int)o.kind, o.x0, o.y0, o.x1, o.y1, o.radius};
    std::memcpy(overlay_data, v, sizeof v);
    return overlay_data;
}

// --- the drawing ---------------------------------------------------------

// The scene in drawing order as ints: a header of 11 (the counts of
// springs, selected springs, discs, selected discs, rings, selected rings,
// whether there is a centre outline, its x, y, width, height), then each
// segment as x1 y1 x2 y2 and each square as x y side, in that order.
EMSCRIPTEN_KEEPALIVE const int *qm_scene()
{
    build_scene(*page_world, scene);
    scene_data.clear();
    const std::vector<look_segment> *segs[] = {&scene.springs, &scene.selected_springs};
    const std::vector<look_square> *sqs[] = {&scene.discs, &scene.selected_discs, &scene.rings,
                                             &scene.selected_rings};
    for (auto *v : segs)
        scene_data.push_back((int)v->size());
    for (auto *v : sqs)
        scene_data.push_back((int)v->size());
    scene_data.push_back(scene.has_centre ? 1 : 0);
    scene_data.insert(scene_data.end(), scene.centre, scene.centre + 4);
    for (auto *v : segs)
        for (const look_segment &g : *v)
            scene_data.insert(scene_data.end(), {g.x1, g.y1, g.x2, g.y2});
    for (auto *v : sqs)
        for (const look_square &q : *v)
            scene_data.insert(scene_data.end(), {q.x, q.y, q.side});
    return scene_data.data();
}

// --- the kept copy ---------------------------------------------------------

// The page keeps the structure in the browser's storage by the recovery
// file's rule: written when the history moved since the last good write, at
// most every RECOVERY_INTERVAL seconds, a failure waiting out the interval
// too.  The page does the writing; these only keep the count and the clock.

EMSCRIPTEN_KEEPALIVE double qm_recovery_interval() { return RECOVERY_INTERVAL; }

// 1 when a write is due at now (seconds, any monotonic clock); at_once
// (the page is being left) waives the interval, not the change.
EMSCRIPTEN_KEEPALIVE int qm_keep_due(double now, int at_once)
{
    return keeping.due(now, history_changes(*page_world), at_once != 0);
}

// Tells of a write made at now: ok when it took, so that the structure as
// it is now counts as kept.
EMSCRIPTEN_KEEPALIVE void qm_keep_done(double now, int ok)
{
    keeping.wrote(now, history_changes(*page_world), ok != 0);
}

// --- files -----------------------------------------------------------------

// Loads (insert 0) or inserts (1) the data file text of len bytes, named
// name (a picked or dropped file keeps its own name, extension or not),
// after an undo step, as the X program's Load File and Insert File do; the
// message says what happened as the X program's strip does.  AR_ALL when it
// was read, AR_REFUSED when not.
EMSCRIPTEN_KEEPALIVE int qm_open_file(const char *name, const char *text, int len, int insert)
{
    World &w = *page_world;
    message.clear();
    int command = insert ? F_INSERT : F_LOAD;
    char path[FILE_NAME_SIZE];
    file_name(name, path);
    file_status st;
    int error = 0;
    if (path[0] == '\0') {
        st = FS_EMPTY_NAME;
    } else if (len < 0 || !write_whole(path, text, len)) {
        st = FS_OPEN_FAILED;
        error = errno;
        std::remove(path);
    } else {
        // The undo step is kept only for a load that succeeded: a failed
        // one leaves the history, and so the browser's copy, as they were.
        history_prepare(w);
        st = load_file(w, path, insert != 0);
        error = errno;
        std::remove(path);
        if (st == FS_OK)
            history_commit(w);
        else
            history_cancel(w);
    }
    char line[2 * FILE_NAME_SIZE + 128];
    file_outcome_line(w, line, sizeof line, path, command, st, error, WARNINGS_WHERE);
    message = line;
    if (st != FS_OK)
        return AR_REFUSED;
    clamp_to_sliders(w.params, w.chosen_force);
    pace_restart(w.run.pace);
    return AR_ALL;
}

// Saves the structure with the data-file writer under name (".qmf" added
// as the X program adds it); the length of the text (qm_saved_text points
// at it, qm_saved_name is the name with its extension), or -1 with the
// message saying why.
EMSCRIPTEN_KEEPALIVE int qm_save_file(const char *name)
{
    World &w = *page_world;
    message.clear();
    char path[FILE_NAME_SIZE];
    file_name(name, path);
    file_status st = file_command_status(w, path, F_SAVE);
    int error = errno;
    const char *target = st == FS_OK ? extend_file(path) : nullptr;
    bool ok = target != nullptr && read_whole(target, saved);
    if (target != nullptr) {
        saved_name = target;
        std::remove(target);
    }
    if (st == FS_OK && !ok) {
        st = FS_WRITE_FAILED;
        error = errno;
    }
    char line[2 * FILE_NAME_SIZE + 128];
    file_outcome_message(w, line, sizeof line, path, F_SAVE, st, error, WARNINGS_WHERE);
    message = line;
    return ok ? static_cast<int>(saved.size()) : -1;
}

EMSCRIPTEN_KEEPALIVE const char *qm_saved_name() { return saved_name.c_str(); }

}  // extern "C"
