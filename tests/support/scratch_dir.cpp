/*
 * Makes a uniquely named folder with mkdtemp, gives tests text access to the files in it, and
 * deletes the tree when the object dies.
 */
#include "scratch_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "text_file.h"

namespace qmtest {

scratch_dir::scratch_dir(const char *prefix)
{
    std::string templ = std::string("/tmp/") + prefix + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()))
        path_ = buf.data();
}

scratch_dir::~scratch_dir()
{
    if (!path_.empty() && !getenv("QM_KEEP_SCRATCH")) {
        // With an error_code, a failed removal is ignored instead of throwing from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

std::string scratch_dir::read(const std::string &name) const { return read_text(file(name)); }

bool scratch_dir::exists(const std::string &name) const
{
    struct stat st;
    return stat(file(name).c_str(), &st) == 0;
}

void scratch_dir::write(const std::string &name, const std::string &text) const
{
    write_text(file(name), text);
}

}  // namespace qmtest
