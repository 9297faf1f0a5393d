// The C functions the web edition calls: the core's store, physics and data
// file behind a few plain entry points for JavaScript.  Files go through the
// core's own reader and writer on Emscripten's in-memory file system, so the
// bytes are those the X program and quivermesh-sim read and write.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <emscripten/emscripten.h>

#include "core/file.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"

namespace {

const char IN_NAME[] = "/tmp/in.qmf";
const char OUT_NAME[] = "/tmp/out.qmf";

std::string saved;
std::vector<double> state;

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
    sst = mst;
    initst = sst;
    draw_wid = width;
    draw_ht = height;
    init_objects();
}

// Loads a data file's text (len bytes); the file_status of the load, 0 when
// it succeeded.  The sliders' limits apply afterwards, as after a load in
// the program.
EMSCRIPTEN_KEEPALIVE int qm_load_text(const char *text, int len)
{
    if (len < 0 || !write_whole(IN_NAME, text, len))
        return FS_OPEN_FAILED;
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", IN_NAME);
    file_status st = file_command_status(name, F_LOAD);
    std::remove(IN_NAME);
    if (st == FS_OK)
        clamp_to_sliders(mst, 0);
    return st;
}

// Takes n animation steps; the simulated time afterwards.
EMSCRIPTEN_KEEPALIVE double qm_step(int n)
{
    for (int i = 0; i < n; i++)
        animate_obj();
    return simulated_time;
}

// Writes the structure with the data-file writer; the length of the text,
// which qm_saved_text then points at, or -1 when the write failed.
EMSCRIPTEN_KEEPALIVE int qm_save_text()
{
    char name[FILE_NAME_SIZE];
    std::snprintf(name, sizeof name, "%s", OUT_NAME);
    file_status st = file_command_status(name, F_SAVE);
    bool ok = st == FS_OK && read_whole(OUT_NAME, saved);
    std::remove(OUT_NAME);
    return ok ? static_cast<int>(saved.size()) : -1;
}

EMSCRIPTEN_KEEPALIVE const char *qm_saved_text() { return saved.data(); }

// The state of every live mass in table order, four doubles each: x, y,
// vx, vy.  The count of masses; qm_state_data then points at the values.
EMSCRIPTEN_KEEPALIVE int qm_read_state()
{
    state.clear();
    for (int i = 0; i < num_mass; i++) {
        const mass &m = masses[i];
        if (!(m.status & S_ALIVE))
            continue;
        state.insert(state.end(), {m.x, m.y, m.vx, m.vy});
    }
    return static_cast<int>(state.size() / 4);
}

EMSCRIPTEN_KEEPALIVE const double *qm_state_data() { return state.data(); }

// Chooses the spring kernel (0 the fastest available, 1 the plain loop, 2
// SSE2); the name of the kernel in use.
EMSCRIPTEN_KEEPALIVE const char *qm_set_kernel(int k)
{
    const spring_kernel kinds[] = {spring_kernel::best, spring_kernel::scalar, spring_kernel::sse2};
    spring_kernel chosen = k >= 0 && k < 3 ? kinds[k] : spring_kernel::best;
    return spring_kernel_name(phys_set_spring_kernel(chosen));
}

}  // extern "C"
