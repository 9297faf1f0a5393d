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
#include "core/obj.h"
#include "core/quivermesh.h"

namespace {

std::string input_path, saved_path;
sim_state defaults;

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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    make_paths();
    defaults = mst;
    // The reader's messages go to the stream only; the sanitizers and the
    // fuzzer still write their reports to descriptor 2.
    std::FILE *null = std::fopen("/dev/null", "w");
    if (null)
        stderr = null;
    init_objects();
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

    mst = defaults;
    file_status loaded = load_file(input_path.c_str(), false);
    if (loaded == FS_OK) {
        // What was loaded is consistent: every live spring joins two live
        // masses that list it.
        for (int s = 0; s < num_spring; s++) {
            if (!(springs[s].status & S_ALIVE))
                continue;
            if (springs[s].m1 < 0 || springs[s].m1 >= num_mass || springs[s].m2 < 0 ||
                springs[s].m2 >= num_mass || !(masses[springs[s].m1].status & S_ALIVE) ||
                !(masses[springs[s].m2].status & S_ALIVE))
                std::abort();
        }
        if (mst.center_id >= num_mass || mst.center_id < -1)
            std::abort();
        if (load_file(input_path.c_str(), true) != FS_OK)
            std::abort();
        if (save_file(saved_path.c_str()) != FS_OK)
            std::abort();
        int live = 0;
        for (int i = 0; i < num_mass; i++)
            live += (masses[i].status & S_ALIVE) != 0;
        if (load_file(saved_path.c_str(), false) != FS_OK || num_mass != live + 1)
            std::abort();
    } else if (loaded != FS_NOT_DATA_FILE) {
        std::abort();
    }
    return 0;
}
