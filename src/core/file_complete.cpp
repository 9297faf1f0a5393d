// File-name completion: listing the folder, the longest common prefix of
// the matches, the line of candidates.
#include "core/file_complete.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "core/file.h"

namespace {

bool is_folder(const std::string &folder, const dirent *e)
{
    if (e->d_type == DT_DIR)
        return true;
    // A link is a folder when what it names is one; some file systems do not
    // say what an entry is.
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    std::string path = folder + "/" + e->d_name;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder a typed folder part names, as a file command would open it;
// false for an unknown user or a name too long to expand.
bool folder_of(const std::string &typed, std::string *folder)
{
    if (typed.empty()) {
        *folder = ".";
        return true;
    }
    if (typed.size() >= FILE_NAME_SIZE)
        return false;
    char buf[FILE_NAME_SIZE];
    std::memcpy(buf, typed.c_str(), typed.size() + 1);
    if (tilde_expand(buf) == nullptr)
        return false;
    *folder = buf;
    return true;
}

std::string common_prefix(const std::vector<std::string> &names)
{
    std::string p = names.front();
    for (const std::string &n : names) {
        size_t i = 0;
        while (i < p.size() && i < n.size() && p[i] == n[i])
            i++;
        p.resize(i);
    }
    return p;
}

// "~" or "~user" with no "/" yet: the home folder itself.
bool complete_home(const std::string &text, name_completion *c)
{
    std::string user = text.substr(1);
    if (!user.empty() && getpwnam(user.c_str()) == nullptr)
        return false;
    c->text = text + "/";
    c->names.push_back(text + "/");
    return true;
}

}  // namespace

name_completion complete_file_name(const std::string &text)
{
    name_completion c;
    c.text = text;
    size_t slash = text.rfind('/');
    if (slash == std::string::npos && !text.empty() && text[0] == '~') {
        complete_home(text, &c);
        return c;
    }
    std::string typed_folder = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    std::string start = text.substr(typed_folder.size());
    std::string folder;
    if (!folder_of(typed_folder, &folder))
        return c;
    DIR *d = opendir(folder.c_str());
    if (d == nullptr)
        return c;
    bool hidden = !start.empty() && start[0] == '.';
    while (const dirent *e = readdir(d)) {
        const char *n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)
            continue;
        if (n[0] == '.' && !hidden)
            continue;
        if (std::strncmp(n, start.c_str(), start.size()) != 0)
            continue;
        c.names.push_back(is_folder(folder, e) ? std::string(n) + "/" : std::string(n));
    }
    closedir(d);
    if (c.names.empty())
        return c;
    std::sort(c.names.begin(), c.names.end());
    c.text = typed_folder + common_prefix(c.names);
    return c;
}

std::string completion_line(const std::vector<std::string> &names, int width)
{
    const std::string gap = "  ";
    const size_t room = width > 0 ? (size_t)width : 0;
    std::string all;
    for (const std::string &n : names)
        all += (all.empty() ? "" : gap) + n;
    if (all.size() <= room)
        return all;
    // Some must go: as many as leave room for the count of the rest.
    auto more = [](size_t n) { return "... and " + std::to_string(n) + " more"; };
    std::string line;
    size_t shown = 0;
    for (const std::string &n : names) {
        std::string next = line.empty() ? n : line + gap + n;
        if (next.size() + gap.size() + more(names.size() - shown - 1).size() > room)
            break;
        line = next;
        shown++;
    }
    return line + (line.empty() ? "" : gap) + more(names.size() - shown);
}
