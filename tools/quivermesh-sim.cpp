// quivermesh-sim: runs a data file without a display.  It loads the file with
// the program's reader, takes a number of animation steps and can write a
// trace of every mass and the final structure with the program's writer.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/file.h"
#include "core/file_locale.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"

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
    "  --every K       trace after every K-th step (default 1); step 0 and the\n"
    "                  last step are always traced\n"
    "  --threads N     share each step among N threads, 0 to 16: 1 runs on one\n"
    "                  thread, 0 (the default) on as many as the machine has\n"
    "                  processors; the results are the same for any N\n"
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
    int threads = 0;
    const char *input = nullptr;
    const char *out = nullptr;
    const char *trace = nullptr;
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
        usage_error(std::string(option) + (min > 0 ? " needs a positive integer" : " needs a non-negative integer") +
                    (max < LLONG_MAX ? " up to " + std::to_string(max) : std::string()) + ", not '" + text + "'");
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
                usage_error(std::string("more than one input file: '") + o.input + "' and '" + arg + "'");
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

        // Options with a value take it from "--name=value" or the next word.
        const char *eq = std::strchr(arg, '=');
        size_t name_len = eq ? static_cast<size_t>(eq - arg) : std::strlen(arg);
        static const char *const valued[] = {"--steps", "--width", "--height", "--out", "--trace", "--every",
                                             "--threads"};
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

        if (std::strcmp(name, "--steps") == 0)
            o.steps = read_count(name, value, 0, LLONG_MAX);
        else if (std::strcmp(name, "--width") == 0)
            o.width = static_cast<long>(read_count(name, value, 1, INT_MAX));
        else if (std::strcmp(name, "--height") == 0)
            o.height = static_cast<long>(read_count(name, value, 1, INT_MAX));
        else if (std::strcmp(name, "--every") == 0)
            o.every = read_count(name, value, 1, LLONG_MAX);
        else if (std::strcmp(name, "--threads") == 0)
            o.threads = static_cast<int>(read_count(name, value, 0, 16));
        else if (std::strcmp(name, "--out") == 0)
            o.out = value;
        else
            o.trace = value;
    }
    if (o.input == nullptr)
        usage_error("no input file given");
    return o;
}

// Copies a name into a buffer the file module may rewrite, or fails.
bool copy_name(char *buf, const char *name)
{
    if (std::strlen(name) >= FILE_NAME_SIZE)
        return false;
    std::strcpy(buf, name);
    return true;
}

// The message for a failed file operation on what the user named.
void report_failure(const char *verb, const char *given, char *name, file_status st)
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
        std::fprintf(stderr, "%s: cannot %s %s: file name too long (at most %d characters with .qmf)\n",
                     PROGRAM, verb, given, FILE_NAME_SIZE - 1);
        break;
    case FS_NOT_DATA_FILE:
        std::fprintf(stderr, "%s: cannot %s %s: not a Quivermesh data file of version %s\n", PROGRAM,
                     verb, path, file_version);
        break;
    default:
        std::fprintf(stderr, "%s: cannot %s %s: %s\n", PROGRAM, verb, path, file_status_reason(st, error));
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

// Refuses outputs that name the input or each other, before anything runs.
void check_outputs(const options &o, bool from_stdin)
{
    struct stat in_st;
    bool have_in;
    std::string in_path;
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
    };
    for (const output &out : outs) {
        if (out.given == nullptr)
            continue;
        if (same_file(have_in ? &in_st : nullptr, in_path, out.name)) {
            std::fprintf(stderr, "%s: %s %s names the input file; it would be overwritten\n", PROGRAM,
                         out.option, out.name.c_str());
            std::exit(EXIT_USAGE);
        }
    }
    if (o.out && o.trace) {
        struct stat st;
        bool have = stat(outs[0].name.c_str(), &st) == 0;
        if (same_file(have ? &st : nullptr, outs[0].name, outs[1].name)) {
            std::fprintf(stderr, "%s: --out and --trace name the same file %s\n", PROGRAM, outs[1].name.c_str());
            std::exit(EXIT_USAGE);
        }
    }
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

// Writes one CSV row per live mass; false on a write error.
bool trace_rows(FILE *f, long long step, double time)
{
    bool ok = true;
    for (int i = 0; i < num_mass; i++) {
        const mass &m = masses[i];
        if (!(m.status & S_ALIVE))
            continue;
        if (std::fprintf(f, "%lld,%.17g,%d,%.17g,%.17g,%.17g,%.17g\n", step, time, i, m.x, m.y, m.vx,
                         m.vy) < 0)
            ok = false;
    }
    return ok;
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
        std::fprintf(stderr, "\r\033[K%s: step %lld of %lld, time %.4g, %.0f steps/s", PROGRAM, done,
                     total_, sim_time, rate);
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

} // namespace

int main(int argc, char **argv)
{
    options o = parse_arguments(argc, argv);
    phys_set_threads(o.threads);

    sst = mst;
    initst = sst;
    draw_wid = static_cast<int>(o.width);
    draw_ht = static_cast<int>(o.height);
    init_objects();

    bool from_stdin = std::strcmp(o.input, "-") == 0;
    check_outputs(o, from_stdin);
    clean_up_on_signals();

    char name[FILE_NAME_SIZE] = "";
    file_status st;
    if (from_stdin) {
        st = load_fd(STDIN_FILENO, false);
        if (st != FS_OK) {
            int error = errno;
            if (st == FS_NOT_DATA_FILE)
                std::fprintf(stderr, "%s: cannot load standard input: not a Quivermesh data file of version %s\n",
                             PROGRAM, file_version);
            else
                std::fprintf(stderr, "%s: cannot load standard input: %s\n", PROGRAM, file_status_reason(st, error));
            return EXIT_LOAD_OR_WRITE;
        }
    } else {
        if (!copy_name(name, o.input)) {
            report_failure("load", o.input, name, FS_NAME_TOO_LONG);
            return EXIT_LOAD_OR_WRITE;
        }
        st = file_command_status(name, F_LOAD);
        if (st != FS_OK) {
            report_failure("load", o.input, name, st);
            return EXIT_LOAD_OR_WRITE;
        }
    }
    // As the panel's redraw after a load does, with the first force's
    // sliders showing.
    clamp_to_sliders(mst, 0);

    c_locale_scope c_locale;
    FILE *trace = nullptr;
    safe_output trace_file;
    if (o.trace) {
        st = trace_file.open(o.trace);
        if (st != FS_OK) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, o.trace, file_status_reason(st, errno));
            return EXIT_LOAD_OR_WRITE;
        }
        trace = trace_file.stream();
        static char trace_buf[1 << 16];
        std::setvbuf(trace, trace_buf, _IOFBF, sizeof trace_buf);
    }

    // A failed trace does not stop the run: the final structure is still
    // written, and the exit status tells.
    bool trace_ok = true;
    int trace_error = 0;
    auto check_trace = [&](bool ok) {
        if (!ok && trace_ok) {
            trace_ok = false;
            trace_error = errno;
        }
    };
    double sim_time = 0.0;
    if (trace) {
        check_trace(std::fputs("step,time,index,x,y,vx,vy\n", trace) >= 0);
        check_trace(trace_rows(trace, 0, sim_time));
    }

    progress_line progress(o.steps);
    for (long long step = 1; step <= o.steps; step++) {
        animate_obj();
        sim_time += last_dt;
        if (trace && trace_ok && (step % o.every == 0 || step == o.steps))
            check_trace(trace_rows(trace, step, sim_time));
        progress.update(step, sim_time);
    }
    progress.clear();

    int status = 0;
    if (trace) {
        // A trace that failed part way leaves the file as it was.
        const char *reason;
        if (trace_ok) {
            st = trace_file.commit();
            reason = file_status_reason(st, errno);
        } else {
            trace_file.discard();
            st = FS_WRITE_FAILED;
            reason = file_status_reason(st, trace_error);
        }
        if (st != FS_OK) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, o.trace, reason);
            status = EXIT_LOAD_OR_WRITE;
        }
    }

    if (o.out) {
        char out[FILE_NAME_SIZE] = "";
        st = copy_name(out, o.out) ? file_command_status(out, F_SAVE) : FS_NAME_TOO_LONG;
        if (st != FS_OK) {
            report_failure("write", o.out, out, st);
            status = EXIT_LOAD_OR_WRITE;
        }
    }
    return status;
}
