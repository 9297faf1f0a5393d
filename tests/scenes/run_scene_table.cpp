// quivermesh-scene-table: runs every scene of a table (tests/scenes/table.txt:
// NAME STEPS a line, the scenes NAME.qmf beside it) as quivermesh-sim --hash
// runs one file, and prints NAME HASH a line.  It needs only the core, so the
// builds that compare targets (other compilers and levels, ARM under qemu)
// build nothing else.
//
//   quivermesh-scene-table [--threads N] [--kernel best|scalar|sse2|avx2] TABLE
//
// The kernel in use is said on standard error; a kernel the processor lacks
// is an error, so that a comparison cannot pass by running another.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/state_hash.h"
#include "core/world.h"

namespace {

const char PROGRAM[] = "quivermesh-scene-table";

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: %s [--threads N] [--kernel best|scalar|sse2|avx2] TABLE\n",
                 PROGRAM);
    std::exit(2);
}

bool kernel_named(const char *name, spring_kernel &k)
{
    for (spring_kernel c :
         {spring_kernel::best, spring_kernel::scalar, spring_kernel::sse2, spring_kernel::avx2}) {
        const char *n = c == spring_kernel::best ? "best" : spring_kernel_name(c);
        if (std::strcmp(name, n) == 0) {
            k = c;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char **argv)
{
    int threads = 1;
    spring_kernel kernel = spring_kernel::best;
    const char *table = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            char *end;
            long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 0 || n > 16)
                usage();
            threads = static_cast<int>(n);
        } else if (std::strcmp(argv[i], "--kernel") == 0 && i + 1 < argc) {
            if (!kernel_named(argv[++i], kernel))
                usage();
        } else if (argv[i][0] != '-' && table == nullptr) {
            table = argv[i];
        } else {
            usage();
        }
    }
    if (table == nullptr)
        usage();

    phys_set_threads(threads);
    // Every step is shared among the threads, however small the scene, so
    // that the thread counts are compared on the scenes themselves.
    phys_set_items_per_thread(0);
    spring_kernel used = phys_set_spring_kernel(kernel);
    if (kernel != spring_kernel::best && used != kernel) {
        std::fprintf(stderr, "%s: this processor cannot run the %s kernel\n", PROGRAM,
                     spring_kernel_name(kernel));
        return 1;
    }
    std::fprintf(stderr, "%s: kernel %s, %d threads\n", PROGRAM, spring_kernel_name(used),
                 phys_threads());

    std::string dir = table;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    std::ifstream in(table);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", PROGRAM, table);
        return 1;
    }
    std::string line;
    int scenes = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        long long steps;
        if (!(words >> name >> steps) || steps < 0) {
            std::fprintf(stderr, "%s: %s: not NAME STEPS: '%s'\n", PROGRAM, table, line.c_str());
            return 1;
        }
        // A world of its own for each scene, as quivermesh-sim makes one for
        // each input file, with the default drawing area.
        World w;
        std::string path = dir + "/" + name + ".qmf";
        char buf[FILE_NAME_SIZE];
        std::snprintf(buf, sizeof buf, "%s", path.c_str());
        file_status st = file_command_status(w, buf, F_LOAD);
        if (st != FS_OK) {
            std::fprintf(stderr, "%s: cannot load %s\n", PROGRAM, path.c_str());
            return 1;
        }
        clamp_to_sliders(w.params, 0);
        for (long long s = 0; s < steps; s++)
            animate_obj(w);
        char text[STATE_HASH_TEXT_SIZE];
        std::printf("%s %s\n", name.c_str(), format_state_hash(state_hash(w), text));
        scenes++;
    }
    if (scenes == 0) {
        std::fprintf(stderr, "%s: %s lists no scene\n", PROGRAM, table);
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
