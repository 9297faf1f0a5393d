// libFuzzer target for the data-file reader.  Each input is written to a
// file, loaded, inserted on top of itself, saved and loaded back: the
// reader, the spring-end translation and the writer must survive anything.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/quivermesh.h"
#include "core/store_check.h"
#include "core/world.h"

namespace {

std::string input_path, saved_path;
// The world every input is loaded into, one for the fuzzer's run, so that an
// input meets the store the inputs before it left.
World *world;
// The stream stderr was before the reader's messages were sent away.
std::FILE *stderr_kept = stderr;

void make_paths()
{
    // Memory-backed when there is such a folder: every save syncs its file.
    char shm[] = "/dev/shm/qm-fuzz-XXXXXX";
    char tmp[] = "/tmp/qm-fuzz-XXXXXX";
    char *tmpl = mkdtemp(shm);
    if (tmpl == nullptr)
        tmpl = mkdtemp(tmp);
    if (tmpl == nullptr)
        std::abort();
    input_path = std::string(tmpl) + "/input.qmf";
    saved_path = std::string(tmpl) + "/saved.qmf";
    std::atexit([] {
        std::remove(input_path.c_str());
        std::remove(saved_path.c_str());
        rmdir(input_path.substr(0, input_path.rfind('/')).c_str());
    });
}

// Stops with the fault store_check found, for the fuzzer to report.
void check_store(const World &w)
{
    std::string fault = store_check(w);
    if (!fault.empty()) {
        std::fprintf(stderr_kept, "store_check: %s\n", fault.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_paths();
    // The reader's messages go to the stream only; the sanitizers and the
    // fuzzer still write their reports to descriptor 2.
    std::FILE *null = std::fopen("/dev/null", "w");
    if (null)
        stderr = null;
    world = new World;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::FILE *f = std::fopen(input_path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    if (std::fclose(f) != 0)
        std::abort();

    World &w = *world;
    w.params = default_params;
    file_status loaded = load_file(w, input_path.c_str(), false);
    if (loaded == FS_OK) {
        // What was loaded is consistent (store_check): every live spring
        // joins two live masses that list it, the centre is a slot.
        check_store(w);
        if (load_file(w, input_path.c_str(), true) != FS_OK)
            std::abort();
        check_store(w);
        if (save_file(w, saved_path.c_str()) != FS_OK)
            std::abort();
        int live = 0;
        for (int i = 0; i < w.num_mass; i++)
            live += (w.masses[i].status & S_ALIVE) != 0;
        if (load_file(w, saved_path.c_str(), false) != FS_OK || w.num_mass != live + 1)
            std::abort();
        check_store(w);
    } else if (loaded != FS_NOT_DATA_FILE) {
        std::abort();
    }
    return 0;
}
