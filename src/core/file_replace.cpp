// Whether a save would replace a file the user has not just saved from
// here: the files this process saved, as each was right after its save.
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/file.h"

namespace {

struct saved_file {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
};

// One record per path, the latest save's, for the whole process: a file
// saved from one world is known to all of them.  Saves on other threads
// take the lock.
std::vector<saved_file> saved;
std::mutex saved_lock;

// The file is still the one the save left: nobody has replaced or
// rewritten it since.
bool unchanged(const saved_file &f, const struct stat &st)
{
    return f.dev == st.st_dev && f.ino == st.st_ino && f.size == st.st_size &&
           f.mtime.tv_sec == st.st_mtim.tv_sec && f.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

void file_saved(const char *path)
{
    struct stat st;
    bool known = stat(path, &st) == 0 && S_ISREG(st.st_mode);
    std::lock_guard<std::mutex> hold(saved_lock);
    for (size_t i = 0; i < saved.size(); i++)
        if (saved[i].path == path) {
            saved.erase(saved.begin() + (long)i);
            break;
        }
    if (known)
        saved.push_back(saved_file{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
}

bool save_would_replace(const char *name)
{
    char path[FILE_NAME_SIZE];
    if (file_command_path(name, path) != FS_OK)
        return false;
    return path_would_replace(path);
}

bool path_would_replace(const char *path)
{
    struct stat st;
    // A pipe or a device is written, not replaced; a folder, and a file
    // without a write bit, the save refuses and says why.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || access(path, W_OK) != 0 ||
        (st.st_mode & 0222) == 0)
        return false;
    std::lock_guard<std::mutex> hold(saved_lock);
    for (const saved_file &f : saved)
        if (f.path == path)
            return !unchanged(f, st);
    return true;
}
