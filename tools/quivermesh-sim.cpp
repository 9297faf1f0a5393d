// quivermesh-sim: runs a data file without a display.  It loads the file with
// the program's reader, takes a number of animation steps and can write a
// trace of every mass, the energy of the structure, pictures of it (PNG,
// numbered frames, an animated GIF) and the final structure with the
// program's writer.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/summary.h"
#include "cli/sweep_run.h"
#include "core/actions.h"
#include "core/energy.h"
#include "core/energy_csv.h"
#include "core/file.h"
#include "core/file_locale.h"
#include "core/lab.h"
#include "core/look.h"
#include "core/obj.h"
#include "core/param_set.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/state_hash.h"
#include "core/world.h"
#include "picture/graph.h"
#include "picture/picture.h"

namespace {

const char PROGRAM[] = "quivermesh-sim";

const char usage_message[] =
    "Usage: quivermesh-sim [options] INPUT[.qmf]\n"
    "Runs a Quivermesh data file without a display; an INPUT of - reads it\n"
    "from standard input.\n"
    "\n"
    "Options:\n"
    "  --steps N       animation steps to take (default 1000)\n"
    "  --width W       width of the drawing area in pixels (default 642)\n"
    "  --height H      height of the drawing area in pixels (default 550)\n"
    "  --out FILE      write the final structure to FILE (.qmf is added as the\n"
    "                  program adds it)\n"
    "  --trace FILE    write every live mass as CSV: step,time,index,x,y,vx,vy\n"
    "  --energy FILE   write the energy as CSV: step,time,kinetic,spring,gravity,\n"
    "                  total, on the steps the trace has\n"
    "  --every K       trace after every K-th step (default 1); step 0 and the\n"
    "                  last step are always traced\n"
    "  --probe ID      add the columns xID,yID,vxID,vyID,speedID of the mass the\n"
    "                  data file numbers ID to --energy, and its graph to --plot\n"
    "                  (repeatable, up to 4 masses)\n"
    "  --period ID     print the period of mass ID at the end of the run as\n"
    "                  'period ID T SPREAD N': the mean and standard deviation of\n"
    "                  the last N intervals between its upward crossings of its\n"
    "                  centre; 'period ID none' with fewer than two (repeatable)\n"
    "  --plot FILE     draw the energies over the traced steps, and the probes'\n"
    "                  graphs, as a PNG\n"
    "  --png FILE      draw the final state as a PNG of the drawing area\n"
    "  --frames PATTERN  draw a PNG on every traced step, named by a pattern with\n"
    "                  one integer conversion for the frame number, as out/%05d.png\n"
    "  --gif FILE      draw the traced steps as one looping animated GIF; without\n"
    "                  --every it takes those far enough apart to play at --speed\n"
    "  --speed S       simulated time per second of GIF playback (default 10)\n"
    "  --scale K       draw pictures K times larger, 1 to 8 (default 1)\n"
    "  --reverse       exchange the colours, as the program's -rv does\n"
    "  --smooth        draw antialiased (default: two colours, exact pixels)\n"
    "  --threads N     share each step among N threads, 0 to 16: 1 runs on one\n"
    "                  thread, 0 (the default) on as many as the machine has\n"
    "                  processors; the results are the same for any N\n"
    "  --hash          print the final state's hash, 16 hexadecimal digits, on\n"
    "                  standard output: a 64-bit FNV-1a of every live mass's x, y,\n"
    "                  vx, vy, then the simulated time and the time step\n"
    "  --max-input SIZE  read at most SIZE bytes of standard input (K, M, G for\n"
    "                  KiB, MiB, GiB; default 2G); more fails the load\n"
    "  --set WORD=VALUE  set a parameter as the data file's line WORD would, the\n"
    "                  value refused outside its slider's range: kspr=150,\n"
    "                  'frce 0=1 10 30', 'wall=1 1 1 0' (repeatable)\n"
    "  --sweep FILE    take the settings of one row of a CSV file whose header\n"
    "                  names words as --set takes them (and steps); output names\n"
    "                  may hold {task} and {WORD}, the row's value\n"
    "  --task N        the row, from 0 (default $SLURM_ARRAY_TASK_ID, else\n"
    "                  $PARALLEL_SEQ - 1, else $QUIVERMESH_TASK)\n"
    "  --summary       print one JSON line on standard output at the end: input,\n"
    "                  task, settings, steps, time, dt, energies, removed masses,\n"
    "                  hash, threads and wall time\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Outputs replace their files only once complete; an output naming the\n"
    "input file is a usage error.\n"
    "\n"
    "Exit status: 0 on success, 1 when the input cannot be loaded or an output\n"
    "cannot be written, 2 on a usage error.\n";

enum { EXIT_LOAD_OR_WRITE = 1, EXIT_USAGE = 2 };

// Runs shorter than this show no progress line.
const double PROGRESS_DELAY = 1.0;
const double PROGRESS_INTERVAL = 0.25;

struct options {
    long long steps = 1000;
    long width = DEFAULT_DRAW_WID;
    long height = DEFAULT_DRAW_HT;
    long long every = 1;
    bool every_given = false;
    // The GIF takes every gif_stride-th traced step (and the last).
    long long gif_stride = 1;
    int threads = 0;
    unsigned long long max_input = 2ULL << 30;
    const char *input = nullptr;
    const char *out = nullptr;
    const char *trace = nullptr;
    const char *energy = nullptr;
    const char *png = nullptr;
    const char *frames = nullptr;
    std::string frame_format;
    const char *gif = nullptr;
    const char *plot = nullptr;
    // Masses by their number in the data file.
    std::vector<int> probes, periods;
    double speed = 10.0;
    bool hash = false;
    bool summary = false;
    sweep_request sweep;
    picture_style style;
    bool pictures() const { return png || frames || gif; }
};

[[noreturn]] void usage_error(const std::string &problem)
{
    std::fprintf(stderr, "%s: %s\n", PROGRAM, problem.c_str());
    std::fputs(usage_message, stderr);
    std::exit(EXIT_USAGE);
}

// A whole decimal integer within [min, max], or a usage error.
long long read_count(const char *option, const char *text, long long min, long long max)
{
    char *end;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < min || v > max)
        usage_error(std::string(option) +
                    (min > 0 ? " needs a positive integer" : " needs a non-negative integer") +
                    (max < LLONG_MAX ? " up to " + std::to_string(max) : std::string()) +
                    ", not '" + text + "'");
    return v;
}

// A positive byte count with an optional K, M or G (powers of 1024), or a
// usage error.
unsigned long long read_size(const char *option, const char *text)
{
    char *end;
    errno = 0;
    unsigned long long v = text[0] >= '0' && text[0] <= '9' ? std::strtoull(text, &end, 10) : 0;
    int shift = 0;
    if (v > 0 && errno != ERANGE) {
        if (*end == 'K')
            shift = 10, end++;
        else if (*end == 'M')
            shift = 20, end++;
        else if (*end == 'G')
            shift = 30, end++;
    }
    if (v == 0 || errno == ERANGE || *end != '\0' || v > (SIZE_MAX >> shift) - 1)
        usage_error(std::string(option) +
                    " needs a positive number of bytes, with K, M or G for 1024, 1024^2 or "
                    "1024^3, not '" +
                    text + "'");
    return v << shift;
}

// A byte count as --max-input takes it: "2G", "1M", "500K" or "100 bytes".
std::string size_text(unsigned long long n)
{
    const char *units[] = {"G", "M", "K"};
    const int shifts[] = {30, 20, 10};
    for (int i = 0; i < 3; i++)
        if (n % (1ULL << shifts[i]) == 0)
            return std::to_string(n >> shifts[i]) + units[i];
    return std::to_string(n) + " bytes";
}

// A positive, finite playback speed, or a usage error.
double read_speed(const char *text)
{
    char *end;
    errno = 0;
    double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v) || !(v > 0))
        usage_error(
            std::string(
                "--speed needs a positive number of simulated time units per second, not '") +
            text + "'");
    return v;
}

options parse_arguments(int argc, char **argv)
{
    options o;
    bool only_files = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (only_files || arg[0] != '-' || arg[1] == '\0') {
            if (o.input != nullptr)
                usage_error(std::string("more than one input file: '") + o.input + "' and '" + arg +
                            "'");
            o.input = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            only_files = true;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0) {
            std::fputs(usage_message, stdout);
            std::exit(0);
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("%s %s\n", PROGRAM, QUIVERMESH_VERSION);
            std::exit(0);
        }
        if (std::strcmp(arg, "--reverse") == 0) {
            o.style.reverse = true;
            continue;
        }
        if (std::strcmp(arg, "--smooth") == 0) {
            o.style.smooth = true;
            continue;
        }
        if (std::strcmp(arg, "--hash") == 0) {
            o.hash = true;
            continue;
        }
        if (std::strcmp(arg, "--summary") == 0) {
            o.summary = true;
            continue;
        }

        // Options with a value take it from "--name=value" or the next word.
        const char *eq = std::strchr(arg, '=');
        size_t name_len = eq ? static_cast<size_t>(eq - arg) : std::strlen(arg);
        static const char *const valued[] = {
            "--steps", "--width",  "--height", "--out",   "--trace",  "--energy",  "--every",
            "--png",   "--frames", "--gif",    "--speed", "--scale",  "--threads", "--max-input",
            "--set",   "--sweep",  "--task",   "--probe", "--period", "--plot"};
        const char *name = nullptr;
        for (const char *v : valued)
            if (std::strlen(v) == name_len && std::strncmp(arg, v, name_len) == 0)
                name = v;
        if (name == nullptr)
            usage_error(std::string("unknown option '") + arg + "'");
        const char *value;
        if (eq) {
            value = eq + 1;
        } else {
            if (i + 1 >= argc)
                usage_error(std::string(name) + " needs a value");
            value = argv[++i];
        }
        // An option that names an output needs a name to write to.
        static const char *const outputs[] = {"--out",    "--trace", "--energy", "--png",
                                              "--frames", "--gif",   "--plot"};
        if (*value == '\0')
            for (const char *output : outputs)
                if (std::strcmp(name, output) == 0)
                    usage_error(std::string(name) + " needs a file name, not ''");

        if (std::strcmp(name, "--steps") == 0)
            o.steps = read_count(name, value, 0, LLONG_MAX), o.sweep.steps_given = true;
        else if (std::strcmp(name, "--set") == 0)
            o.sweep.sets.push_back(value);
        else if (std::strcmp(name, "--sweep") == 0)
            o.sweep.sweep = value;
        else if (std::strcmp(name, "--task") == 0)
            o.sweep.task = value;
        else if (std::strcmp(name, "--width") == 0)
            o.width = static_cast<long>(read_count(name, value, 1, INT_MAX));
        else if (std::strcmp(name, "--height") == 0)
            o.height = static_cast<long>(read_count(name, value, 1, INT_MAX));
        else if (std::strcmp(name, "--every") == 0)
            o.every = read_count(name, value, 1, LLONG_MAX), o.every_given = true;
        else if (std::strcmp(name, "--threads") == 0)
            o.threads = static_cast<int>(read_count(name, value, 0, 16));
        else if (std::strcmp(name, "--out") == 0)
            o.out = value;
        else if (std::strcmp(name, "--energy") == 0)
            o.energy = value;
        else if (std::strcmp(name, "--png") == 0)
            o.png = value;
        else if (std::strcmp(name, "--gif") == 0)
            o.gif = value;
        else if (std::strcmp(name, "--frames") == 0)
            o.frames = value;
        else if (std::strcmp(name, "--scale") == 0)
            o.style.scale = static_cast<int>(read_count(name, value, 1, 8));
        else if (std::strcmp(name, "--speed") == 0)
            o.speed = read_speed(value);
        else if (std::strcmp(name, "--max-input") == 0)
            o.max_input = read_size(name, value);
        else if (std::strcmp(name, "--plot") == 0)
            o.plot = value;
        else if (std::strcmp(name, "--probe") == 0 || std::strcmp(name, "--period") == 0) {
            bool probe = std::strcmp(name, "--probe") == 0;
            std::vector<int> &list = probe ? o.probes : o.periods;
            int id = static_cast<int>(read_count(name, value, 0, INT_MAX));
            for (int given : list)
                if (given == id)
                    usage_error(std::string(name) + " " + value + " is given twice");
            if (probe && list.size() == LAB_MAX_PROBES)
                usage_error("at most " + std::to_string(LAB_MAX_PROBES) + " masses take --probe");
            list.push_back(id);
        } else
            o.trace = value;
    }
    if (o.input == nullptr)
        usage_error("no input file given");
    if (o.sweep.sweep && *o.sweep.sweep == '\0')
        usage_error("--sweep needs a file name, not ''");
    if (o.pictures() &&
        (o.width > MAX_PICTURE_SIDE / o.style.scale || o.height > MAX_PICTURE_SIDE / o.style.scale))
        usage_error("a picture of " + std::to_string(o.width) + " x " + std::to_string(o.height) +
                    " at --scale " + std::to_string(o.style.scale) +
                    " would be wider or higher than " + std::to_string(MAX_PICTURE_SIDE) +
                    " pixels");
    return o;
}

// Checks the settings and reads the sweep's row: its steps, and the output
// names with its values in them.  Every fault is a usage error.
void prepare_run(options &o, sweep_run &run)
{
    std::string problem;
    if (!prepare_sweep_run(o.sweep, run, problem))
        usage_error(problem);
    if (run.has_steps)
        o.steps = run.steps;
    std::pair<const char *, const char **> names[] = {
        {"--out", &o.out},       {"--trace", &o.trace}, {"--energy", &o.energy}, {"--png", &o.png},
        {"--frames", &o.frames}, {"--gif", &o.gif},     {"--plot", &o.plot}};
    for (auto [option, name] : names)
        if (!expand_name(run, option, name, problem))
            usage_error(problem);
    if (o.frames && !frame_pattern(o.frames, &o.frame_format, &problem))
        usage_error("--frames " + problem);
}

double monotonic_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Copies a name into a buffer the file module may rewrite, or fails.
bool copy_name(char *buf, const char *name)
{
    if (std::strlen(name) >= FILE_NAME_SIZE)
        return false;
    std::strcpy(buf, name);
    return true;
}

// The message for a failed file operation of w on what the user named.
void report_failure(const World &w, const char *verb, const char *given, char *name, file_status st)
{
    int error = errno;
    const char *path = name;
    if (st != FS_NAME_TOO_LONG && st != FS_EMPTY_NAME) {
        const char *extended = extend_file(name);
        if (extended != nullptr)
            path = extended;
    }
    switch (st) {
    case FS_EMPTY_NAME:
        std::fprintf(stderr, "%s: cannot %s '': empty file name\n", PROGRAM, verb);
        break;
    case FS_NAME_TOO_LONG:
        std::fprintf(stderr,
                     "%s: cannot %s %s: file name too long (at most %d characters with .qmf)\n",
                     PROGRAM, verb, given, FILE_NAME_SIZE - 1);
        break;
    case FS_NOT_DATA_FILE:
        std::fprintf(stderr, "%s: cannot %s %s: not a Quivermesh data file of version %s\n",
                     PROGRAM, verb, path, file_version);
        break;
    default:
        std::fprintf(stderr, "%s: cannot %s %s: %s\n", PROGRAM, verb, path,
                     file_status_reason(w, st, error));
        break;
    }
}

// The name a file command opens for what the user gave: tilde expanded
// (or kept as typed for an unknown user) and, for data files, extended.
std::string opened_name(const char *given, bool extend)
{
    char name[FILE_NAME_SIZE];
    if (!copy_name(name, given))
        return given;
    tilde_expand(name);
    if (!extend)
        return name;
    const char *extended = extend_file(name);
    return extended ? extended : name;
}

// A path with its folder's symbolic links resolved and, when it exists, its
// own; empty when the folder does not exist.
std::string resolved(const std::string &p)
{
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf) != nullptr)
        return buf;
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (realpath(dir.c_str(), buf) == nullptr)
        return std::string();
    return std::string(buf) + "/" + base;
}

// Whether an output would write over the input: the same file, or the
// same name once links are followed.
bool same_file(const struct stat *input, const std::string &input_path, const std::string &output)
{
    struct stat st;
    if (input != nullptr && stat(output.c_str(), &st) == 0 && st.st_dev == input->st_dev &&
        st.st_ino == input->st_ino)
        return true;
    if (input_path.empty())
        return false;
    std::string a = resolved(input_path), b = resolved(output);
    return !a.empty() && a == b;
}

// The input file, for telling whether an output would write over it.
struct input_file {
    struct stat st;
    bool have = false;
    std::string path;

    bool named_by(const std::string &output) const
    {
        return same_file(have ? &st : nullptr, path, output);
    }
};

// Refuses outputs that name the input or each other, before anything runs.
input_file check_outputs(const options &o, bool from_stdin)
{
    input_file in;
    struct stat &in_st = in.st;
    bool &have_in = in.have;
    std::string &in_path = in.path;
    if (from_stdin) {
        have_in = fstat(STDIN_FILENO, &in_st) == 0 && S_ISREG(in_st.st_mode);
    } else {
        in_path = opened_name(o.input, true);
        have_in = stat(in_path.c_str(), &in_st) == 0;
    }
    struct output {
        const char *option;
        const char *given;
        std::string name;
    } outs[] = {
        {"--out", o.out, o.out ? opened_name(o.out, true) : std::string()},
        {"--trace", o.trace, o.trace ? std::string(o.trace) : std::string()},
        {"--energy", o.energy, o.energy ? std::string(o.energy) : std::string()},
        {"--png", o.png, o.png ? std::string(o.png) : std::string()},
        {"--gif", o.gif, o.gif ? std::string(o.gif) : std::string()},
        {"--plot", o.plot, o.plot ? std::string(o.plot) : std::string()},
    };
    for (const output &out : outs) {
        if (out.given == nullptr)
            continue;
        if (same_file(have_in ? &in_st : nullptr, in_path, out.name)) {
            std::fprintf(stderr, "%s: %s %s names the input file; it would be overwritten\n",
                         PROGRAM, out.option, out.name.c_str());
            std::exit(EXIT_USAGE);
        }
    }
    const size_t n = sizeof outs / sizeof outs[0];
    for (size_t i = 0; i < n; i++) {
        if (outs[i].given == nullptr)
            continue;
        struct stat st;
        bool have = stat(outs[i].name.c_str(), &st) == 0;
        for (size_t j = i + 1; j < n; j++) {
            if (outs[j].given == nullptr)
                continue;
            if (same_file(have ? &st : nullptr, outs[i].name, outs[j].name)) {
                std::fprintf(stderr, "%s: %s and %s name the same file %s\n", PROGRAM,
                             outs[i].option, outs[j].option, outs[j].name.c_str());
                std::exit(EXIT_USAGE);
            }
        }
    }
    return in;
}

// A signal that ends the run takes the temporaries of a save in progress
// with it, then ends the process as it would have.
extern "C" void end_on_signal(int sig)
{
    file_temp_cleanup();
    signal(sig, SIG_DFL);
    raise(sig);
}

void clean_up_on_signals()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = end_on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        // A signal ignored by whoever started us stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Writes one CSV row per live mass of w; false on a write error.
bool trace_rows(const World &w, FILE *f, long long step, double time)
{
    bool ok = true;
    for (int i = 0; i < w.num_mass; i++) {
        const mass &m = w.masses[i];
        if (!(m.status & S_ALIVE))
            continue;
        if (std::fprintf(f, "%lld,%.17g,%d,%.17g,%.17g,%.17g,%.17g\n", step, time, i, m.x, m.y,
                         m.vx, m.vy) < 0)
            ok = false;
    }
    return ok;
}

// The masses of w that options name by their number in the data file, by
// index in the store.
struct named_masses {
    std::vector<int> probes, periods;
};

// The values of the probes of w.
std::vector<probe_values> probe_state(const World &w, const std::vector<int> &probes)
{
    std::vector<probe_values> v;
    for (int m : probes)
        v.push_back(probe_values{w.masses[m].x, w.masses[m].y, w.masses[m].vx, w.masses[m].vy});
    return v;
}

// Writes the energy of w's structure and the probes' states as one CSV row,
// with the lab's writer; false on a write error.
bool energy_row(const World &w, const std::vector<int> &probes, FILE *f, long long step,
                double time)
{
    std::vector<probe_values> v = probe_state(w, probes);
    std::vector<const probe_values *> p;
    for (const probe_values &x : v)
        p.push_back(&x);
    std::string row;
    energy_csv_row(row, step, time, compute_energy(w), p.data(), static_cast<int>(p.size()));
    return std::fwrite(row.data(), 1, row.size(), f) == row.size();
}

// A CSV file of w written through the safe save: a header, then rows on
// the traced steps.  After a write error it takes no more rows, and finish
// leaves the file as it was.
class csv_output {
public:
    using row_writer = std::function<bool(const World &, FILE *, long long, double)>;
    csv_output(const World &w, const char *header, row_writer write)
        : w_(w), header_(header), write_(write)
    {}

    // False, with the message printed, when the file cannot be made.
    bool open(const char *given)
    {
        given_ = given;
        file_status st = file_.open(given);
        if (st != FS_OK) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, given,
                         file_status_reason(w_, st, errno));
            return false;
        }
        f_ = file_.stream();
        std::setvbuf(f_, buf_, _IOFBF, sizeof buf_);
        check(std::fputs(header_, f_) >= 0);
        return true;
    }

    void rows(long long step, double time)
    {
        if (f_ != nullptr && ok_)
            check(write_(w_, f_, step, time));
    }

    // Puts the file in place; false, with the message printed, when it
    // could not be written.  True when the output was not asked for.
    bool finish()
    {
        if (f_ == nullptr)
            return true;
        f_ = nullptr;
        const char *reason;
        file_status st;
        if (ok_) {
            st = file_.commit();
            reason = file_status_reason(w_, st, errno);
        } else {
            file_.discard();
            st = FS_WRITE_FAILED;
            reason = file_status_reason(w_, st, error_);
        }
        if (st == FS_OK)
            return true;
        std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, given_, reason);
        return false;
    }

private:
    void check(bool ok)
    {
        if (!ok && ok_) {
            ok_ = false;
            error_ = errno;
        }
    }

    const World &w_;
    const char *header_;
    row_writer write_;
    const char *given_ = nullptr;
    char buf_[1 << 16];  // the stream's buffer, so it lives as long as the file
    safe_output file_;
    FILE *f_ = nullptr;
    bool ok_ = true;
    int error_ = 0;
};

// The smallest --every whose frames, of that many steps of step, are shown
// at speed within 5 % of their length; 0 when there is none.
long long gif_every(double step, double speed)
{
    if (!(step > 0) || !std::isfinite(step))
        return 0;
    for (long long e = 1; e <= 1000000; e++) {
        double sim = static_cast<double>(e) * step;
        if (std::fabs(frame_delay_cs(sim, speed) / (100.0 * sim / speed) - 1.0) <= 0.05)
            return e;
    }
    return 0;
}

// Writes one picture of w to name through the safe save; false, with the
// message printed, when it cannot.
bool write_png_file(const World &w, const std::string &name, const picture &pic)
{
    file_status st = safe_write(name.c_str(), [&pic](FILE *f) { return pic.write_png(f); });
    if (st == FS_OK)
        return true;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, name.c_str(),
                 file_status_reason(w, st, errno));
    return false;
}

// The pictures of w's run: numbered frames and a GIF on the traced steps, a
// PNG of the final state.
class picture_outputs {
public:
    picture_outputs(const World &w, const options &o, const input_file &input)
        : w_(w), o_(o), input_(input)
    {}

    // Makes the picture and opens the GIF; false, with the message printed,
    // when either cannot be made.
    bool open()
    {
        if (!o_.pictures())
            return true;
        pic_.reset(new picture(w_.draw_wid, w_.draw_ht, o_.style));
        if (!pic_->ok()) {
            std::fprintf(stderr,
                         "%s: cannot make a picture of %d x %d at scale %d: out of memory\n",
                         PROGRAM, w_.draw_wid, w_.draw_ht, o_.style.scale);
            status_ = EXIT_LOAD_OR_WRITE;
            return false;
        }
        if (o_.gif) {
            file_status st = gif_file_.open(o_.gif);
            if (st == FS_OK &&
                !gif_.open(gif_file_.stream(), pic_->width(), pic_->height(), o_.style, o_.speed))
                st = FS_WRITE_FAILED;
            if (st != FS_OK) {
                std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, o_.gif,
                             file_status_reason(w_, st, errno));
                status_ = EXIT_LOAD_OR_WRITE;
                return false;
            }
        }
        return true;
    }

    // A traced step at simulated time t, the run's last when last.  False
    // when the first frame could not be written.
    bool traced(double t, bool last)
    {
        long long n = traced_++;
        bool gif_frame = o_.gif && gif_ok_ && (n % o_.gif_stride == 0 || last);
        bool frame = o_.frames && frames_ok_;
        if (!frame && !gif_frame)
            return true;
        draw();
        bool first = frame_ == 0;
        if (frame) {
            std::string name = frame_name(o_.frame_format, frame_);
            if (input_.named_by(name)) {
                std::fprintf(stderr,
                             "%s: --frames %s names the input file; it would be overwritten\n",
                             PROGRAM, name.c_str());
                frames_ok_ = false;
                status_ = EXIT_USAGE;
            } else if (!write_png_file(w_, name, *pic_)) {
                frames_ok_ = false;
                status_ = EXIT_LOAD_OR_WRITE;
            }
            if (!frames_ok_ && first)
                return false;
            frame_++;
        }
        if (gif_frame && !gif_.add(*pic_, t)) {
            gif_ok_ = false;
            gif_error_ = errno;
        }
        return true;
    }

    // Writes the GIF's last frame and puts it in place, then the PNG.
    void finish(double mean_step)
    {
        if (o_.gif) {
            double nominal =
                static_cast<double>(o_.every) * static_cast<double>(o_.gif_stride) * mean_step;
            if (gif_ok_ && !gif_.close(nominal)) {
                gif_ok_ = false;
                gif_error_ = errno;
            }
            file_status st;
            int error = gif_error_;
            if (gif_ok_) {
                st = gif_file_.commit();
                error = errno;
            } else {
                gif_file_.discard();
                st = FS_WRITE_FAILED;
            }
            if (st != FS_OK) {
                std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, o_.gif,
                             file_status_reason(w_, st, error));
                status_ = EXIT_LOAD_OR_WRITE;
            } else {
                advise_on_speed(mean_step);
            }
        }
        if (o_.png) {
            draw();
            if (!write_png_file(w_, o_.png, *pic_))
                status_ = EXIT_LOAD_OR_WRITE;
        }
    }

    int status() const { return status_; }

private:
    void draw()
    {
        build_scene(w_, scene_);
        pic_->draw(scene_, w_.spthick);
    }

    // Whole centiseconds, at least 2, can make a GIF play at another speed
    // than asked: say so when it is off by more than a tenth, and name an
    // --every whose frames round well.
    void advise_on_speed(double mean_step) const
    {
        double asked = gif_.asked_seconds(), given = gif_.given_seconds();
        if (!(asked > 0) || std::fabs(given / asked - 1.0) <= 0.1)
            return;
        double per_frame = asked / static_cast<double>(gif_.frames() - 1);
        std::fprintf(
            stderr,
            "%s: --gif plays at speed %.3g, not %g: its frames of %.3g s are shown for whole "
            "centiseconds, at least 2",
            PROGRAM, o_.speed * asked / given, o_.speed, per_frame);
        long long e = gif_every(mean_step, o_.speed);
        if (e > 0)
            std::fprintf(stderr, "; --every %lld gives frames of %.3g s", e,
                         frame_delay_cs(static_cast<double>(e) * mean_step, o_.speed) / 100.0);
        std::fputs("\n", stderr);
    }

    const World &w_;
    const options &o_;
    const input_file &input_;
    std::unique_ptr<picture> pic_;
    look_scene scene_;
    safe_output gif_file_;
    gif_animation gif_;  // after its file, so that it goes first
    bool frames_ok_ = true, gif_ok_ = true;
    int gif_error_ = 0;
    long long frame_ = 0;   // the number of the next --frames picture
    long long traced_ = 0;  // traced steps so far
    int status_ = 0;
};

// The masses that --probe and --period name by their number in the data
// file (file_ids: the number of each mass in the store, as the load gave
// them), or a usage error naming the first that is not a live mass there.
named_masses find_named_masses(const World &w, const options &o, const std::vector<int> &file_ids,
                               const char *input)
{
    auto find = [&](const char *option, int id) {
        for (size_t m = 0; m < file_ids.size(); m++)
            if (file_ids[m] == id && static_cast<int>(m) < w.num_mass &&
                (w.masses[m].status & S_ALIVE))
                return static_cast<int>(m);
        std::fprintf(stderr, "%s: %s %d: %s has no mass %d\n", PROGRAM, option, id, input, id);
        std::exit(EXIT_USAGE);
    };
    named_masses n;
    for (int id : o.probes)
        n.probes.push_back(find("--probe", id));
    for (int id : o.periods)
        n.periods.push_back(find("--period", id));
    return n;
}

// The periods of the masses --period names, found by the lab's detector
// as the lab follows a probe.
class run_periods {
public:
    run_periods(const World &w, const std::vector<int> &masses)
        : w_(w), masses_(masses), detectors_(masses.size()), signatures_(masses.size())
    {}

    void before_step()
    {
        for (size_t i = 0; i < masses_.size(); i++)
            probe_before_step(w_, masses_[i], detectors_[i], signatures_[i]);
    }
    void after_step()
    {
        for (size_t i = 0; i < masses_.size(); i++)
            probe_after_step(w_, masses_[i], detectors_[i], signatures_[i]);
    }

    // Prints "period ID T SPREAD N" or "period ID none" for each, ids[i]
    // naming masses[i]; false on a write error.
    bool print(const std::vector<int> &ids) const
    {
        if (ids.empty())
            return true;
        bool ok = true;
        for (size_t i = 0; i < masses_.size(); i++) {
            period_result r = detectors_[i].result();
            if (r.count == 0)
                ok = std::printf("period %d none\n", ids[i]) >= 0 && ok;
            else
                ok = std::printf("period %d %.17g %.17g %d\n", ids[i], r.mean, r.spread, r.count) >=
                         0 &&
                     ok;
        }
        return std::fflush(stdout) == 0 && ok;
    }

private:
    const World &w_;
    std::vector<int> masses_;
    std::vector<period_detector> detectors_;
    std::vector<probe_signature> signatures_;
};

// Writes the run's graphs to name through the safe save; false, with the
// message printed, when it cannot.
bool write_graph_file(const World &w, const char *name, const run_graph &graph, int scale)
{
    file_status st =
        safe_write(name, [&graph, scale](FILE *f) { return graph.write_png(f, scale); });
    if (st == FS_OK)
        return true;
    std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, name,
                 file_status_reason(w, st, errno));
    return false;
}

class progress_line {
public:
    explicit progress_line(long long total) : total_(total), start_(now()), shown_(false)
    {
        enabled_ = isatty(STDERR_FILENO) == 1;
        last_ = start_;
    }

    void update(long long done, double sim_time)
    {
        if (!enabled_)
            return;
        double t = now();
        if (t - start_ < PROGRESS_DELAY || t - last_ < PROGRESS_INTERVAL)
            return;
        last_ = t;
        double rate = static_cast<double>(done) / (t - start_);
        std::fprintf(stderr, "\r\033[K%s: step %lld of %lld, time %.4g, %.0f steps/s", PROGRAM,
                     done, total_, sim_time, rate);
        std::fflush(stderr);
        shown_ = true;
    }

    void clear()
    {
        if (shown_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            shown_ = false;
        }
    }

private:
    long long total_;
    double start_, last_;
    bool enabled_, shown_;
};

}  // namespace

int main(int argc, char **argv)
{
    // A pipe whose reader left fails the write with EPIPE, and the output
    // reports it like any other failed write.
    signal(SIGPIPE, SIG_IGN);
    const double started = monotonic_seconds();
    options o = parse_arguments(argc, argv);
    sweep_run run;
    prepare_run(o, run);
    phys_set_threads(o.threads);

    // The world the input file is run in.
    World w(static_cast<int>(o.width), static_cast<int>(o.height));

    bool from_stdin = std::strcmp(o.input, "-") == 0;
    const input_file input = check_outputs(o, from_stdin);
    clean_up_on_signals();

    char name[FILE_NAME_SIZE] = "";
    file_status st;
    // The settings act as lines at the end of the file.
    load_overrides_scope overrides(w, run.settings);
    std::vector<int> file_ids;
    w.load_mass_ids = &file_ids;
    if (from_stdin) {
        st = load_fd(w, STDIN_FILENO, false, static_cast<size_t>(o.max_input));
        if (st != FS_OK) {
            int error = errno;
            if (st == FS_TOO_LARGE)
                std::fprintf(stderr,
                             "%s: cannot load standard input: input larger than %s (--max-input "
                             "raises the limit)\n",
                             PROGRAM, size_text(o.max_input).c_str());
            else if (st == FS_NOT_DATA_FILE)
                std::fprintf(
                    stderr,
                    "%s: cannot load standard input: not a Quivermesh data file of version %s\n",
                    PROGRAM, file_version);
            else
                std::fprintf(stderr, "%s: cannot load standard input: %s\n", PROGRAM,
                             file_status_reason(w, st, error));
            return EXIT_LOAD_OR_WRITE;
        }
    } else {
        if (!copy_name(name, o.input)) {
            report_failure(w, "load", o.input, name, FS_NAME_TOO_LONG);
            return EXIT_LOAD_OR_WRITE;
        }
        st = file_command_status(w, name, F_LOAD);
        if (st != FS_OK) {
            report_failure(w, "load", o.input, name, st);
            return EXIT_LOAD_OR_WRITE;
        }
    }
    w.load_mass_ids = nullptr;
    // As the panel's redraw after a load does, with the first force's
    // sliders showing.
    clamp_to_sliders(w.params, 0);
    const named_masses named =
        find_named_masses(w, o, file_ids, from_stdin ? "standard input" : o.input);

    // A GIF without a chosen --every takes, of the steps traced, those whose
    // frames play at its speed; the other outputs keep every traced step.
    if (o.gif && !o.every_given) {
        long long e = gif_every(w.params.cur_dt, o.speed);
        if (e > 0)
            o.gif_stride = e;
    }

    c_locale_scope c_locale;
    csv_output trace(w, "step,time,index,x,y,vx,vy\n", trace_rows);
    std::string energy_header;
    energy_csv_header(energy_header, o.probes.data(), static_cast<int>(o.probes.size()));
    csv_output energy(w, energy_header.c_str(),
                      [&named](const World &world, FILE *f, long long step, double time) {
                          return energy_row(world, named.probes, f, step, time);
                      });
    for (auto [csv, given] : {std::pair{&trace, o.trace}, std::pair{&energy, o.energy}})
        if (given && !csv->open(given))
            return EXIT_LOAD_OR_WRITE;
    picture_outputs pictures(w, o, input);
    if (!pictures.open())
        return EXIT_LOAD_OR_WRITE;

    // A failed trace, energy file or picture does not stop the run: the
    // final structure is still written, and the exit status tells.  Only a
    // first frame that cannot be written ends it at once.
    double sim_time = 0.0;
    trace.rows(0, sim_time);
    energy.rows(0, sim_time);
    run_periods periods(w, named.periods);
    std::unique_ptr<run_graph> graph;
    if (o.plot) {
        graph.reset(new run_graph(o.probes));
        graph->add(sim_time, compute_energy(w), probe_state(w, named.probes).data());
    }
    if (!pictures.traced(sim_time, o.steps == 0))
        return pictures.status();

    const unsigned long removed_before = w.removed_masses;
    progress_line progress(o.steps);
    for (long long step = 1; step <= o.steps; step++) {
        periods.before_step();
        animate_obj(w);
        periods.after_step();
        sim_time += w.last_dt;
        if (step % o.every == 0 || step == o.steps) {
            trace.rows(step, sim_time);
            energy.rows(step, sim_time);
            if (graph)
                graph->add(sim_time, compute_energy(w), probe_state(w, named.probes).data());
            pictures.traced(sim_time, step == o.steps);
        }
        progress.update(step, sim_time);
    }
    progress.clear();
    if (w.removed_masses != removed_before)
        std::fprintf(stderr, "%s: %s\n", PROGRAM,
                     removal_message_without_undo(w.removed_masses - removed_before));

    int status = 0;
    for (csv_output *csv : {&trace, &energy})
        if (!csv->finish())
            status = EXIT_LOAD_OR_WRITE;
    // The nominal length of a frame, for a GIF of one frame and for the
    // advice on its speed: the mean step times --every.
    double mean_step = o.steps > 0 ? sim_time / static_cast<double>(o.steps) : w.params.cur_dt;
    pictures.finish(mean_step);
    if (pictures.status() > status)
        status = pictures.status();

    if (graph && !write_graph_file(w, o.plot, *graph, o.style.scale))
        status = EXIT_LOAD_OR_WRITE;

    if (o.out) {
        char out[FILE_NAME_SIZE] = "";
        st = copy_name(out, o.out) ? file_command_status(w, out, F_SAVE) : FS_NAME_TOO_LONG;
        if (st != FS_OK) {
            report_failure(w, "write", o.out, out, st);
            status = EXIT_LOAD_OR_WRITE;
        }
    }
    if (!periods.print(o.periods)) {
        std::fprintf(stderr, "%s: cannot write the periods: %s\n", PROGRAM, std::strerror(errno));
        status = EXIT_LOAD_OR_WRITE;
    }
    if (o.hash) {
        char text[STATE_HASH_TEXT_SIZE];
        if (std::printf("%s\n", format_state_hash(state_hash(w), text)) < 0 ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write the hash: %s\n", PROGRAM, std::strerror(errno));
            status = EXIT_LOAD_OR_WRITE;
        }
    }
    if (o.summary) {
        run_summary sum;
        sum.input = o.input;
        sum.has_task = run.has_task;
        sum.task = run.task;
        sum.settings = &run.settings;
        sum.steps = o.steps;
        sum.time = w.simulated_time;
        sum.dt = w.params.cur_dt;
        sum.e = compute_energy(w);
        sum.removed = w.removed_masses - removed_before;
        sum.hash = state_hash(w);
        sum.threads = phys_threads();
        sum.wall_time = monotonic_seconds() - started;
        if (std::fputs(summary_line(sum).c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "%s: cannot write the summary: %s\n", PROGRAM,
                         std::strerror(errno));
            status = EXIT_LOAD_OR_WRITE;
        }
    }
    return status;
}
