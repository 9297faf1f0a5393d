// Data files: World.load and World.loads with the programs' reader, save and
// dumps with their writer, so that the bytes are the programs'.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/params.h"
#include "errors.h"
#include "paths.h"
#include "py_world.h"

namespace py = pybind11;

namespace {

// What quivermesh-sim does after its load: the panel's limits, as a redraw
// with the first force's sliders showing applies them.
void after_load(World &w) { clamp_to_sliders(w.params, 0); }

std::unique_ptr<PyWorld> load(const py::object &path, long long width, long long height)
{
    std::unique_ptr<PyWorld> p(new PyWorld(area_side(width, "width"), area_side(height, "height")));
    const std::string name = file_path(path);
    World &w = *p->world;
    file_status st = load_file(w, name.c_str(), false);
    if (st != FS_OK)
        raise_file_status(w, "load", st, errno, path, path_text(path));
    after_load(w);
    return p;
}

// A descriptor that reads back the bytes given: a file in memory where the
// system has them, else an unlinked temporary file.
int text_descriptor(const std::string &text)
{
    int fd = -1;
#ifdef MFD_CLOEXEC
    fd = memfd_create("quivermesh-loads", MFD_CLOEXEC);
#endif
    if (fd < 0) {
        const char *dir = std::getenv("TMPDIR");
        std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/quivermesh-loads-XXXXXX";
        fd = mkstemp(&tmpl[0]);
        if (fd < 0)
            return -1;
        unlink(tmpl.c_str());
    }
    size_t off = 0;
    while (off < text.size()) {
        ssize_t n = write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            int error = n < 0 ? errno : EIO;
            close(fd);
            errno = error;
            return -1;
        }
        off += static_cast<size_t>(n);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::unique_ptr<PyWorld> loads(const py::object &text, long long width, long long height)
{
    std::string bytes;
    if (py::isinstance<py::str>(text))
        bytes = text.attr("encode")("utf-8", "surrogateescape").cast<std::string>();
    else if (py::isinstance<py::bytes>(text) || py::isinstance<py::bytearray>(text) ||
             py::isinstance<py::memoryview>(text))
        bytes = py::bytes(text).cast<std::string>();
    else
        throw py::type_error("loads takes the data file's text as str or bytes");
    std::unique_ptr<PyWorld> p(new PyWorld(area_side(width, "width"), area_side(height, "height")));
    World &w = *p->world;
    int fd = text_descriptor(bytes);
    if (fd < 0)
        raise_os_error(errno, py::none());
    file_status st = load_fd(w, fd, false);
    int error = errno;
    close(fd);
    if (st != FS_OK)
        raise_file_status(w, "load", st, error, py::none(), "the text");
    after_load(w);
    return p;
}

void save(PyWorld *p, const py::object &path)
{
    const World &w = use(p);
    const std::string name = file_path(path);
    file_status st = save_file(w, name.c_str());
    if (st != FS_OK)
        raise_file_status(w, "write", st, errno, path, path_text(path));
}

// The writer's bytes by way of a file in a folder of our own: the writer
// writes only through the safe save.  Memory-backed where there is such a
// folder, since every save syncs its file.
py::bytes dumps_bytes(PyWorld *p)
{
    const World &w = use(p);
    std::string dir;
    const char *bases[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
    for (const char *base : bases) {
        if (base == nullptr || *base == '\0')
            continue;
        std::string tmpl = std::string(base) + "/quivermesh-dumps-XXXXXX";
        if (mkdtemp(&tmpl[0]) != nullptr) {
            dir = tmpl;
            break;
        }
    }
    if (dir.empty())
        raise_os_error(errno, py::none());
    const std::string file = dir + "/world.qmf";
    file_status st = save_file(w, file.c_str());
    int error = errno;
    std::string bytes;
    if (st == FS_OK) {
        FILE *f = std::fopen(file.c_str(), "rb");
        if (f == nullptr) {
            st = FS_OPEN_FAILED;
            error = errno;
        } else {
            char buf[1 << 16];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
                bytes.append(buf, n);
            if (std::ferror(f)) {
                st = FS_WRITE_FAILED;
                error = errno;
            }
            std::fclose(f);
        }
    }
    std::remove(file.c_str());
    rmdir(dir.c_str());
    if (st != FS_OK)
        raise_file_status(w, "write", st, error, py::none(), "the text");
    return py::bytes(bytes);
}

}  // namespace

void bind_files(world_class &c)
{
    c.def_static("load", &load, py::arg("path"),
                 py::arg("width") = static_cast<long long>(DEFAULT_DRAW_WID),
                 py::arg("height") = static_cast<long long>(DEFAULT_DRAW_HT),
                 R"doc(A new world read from the data file at path (str, bytes or os.PathLike,
taken as given: no .qmf is added), with a drawing area of width x height
pixels, as quivermesh-sim loads it.  Raises LoadError when the reader refuses
the file, OSError when it cannot be read.)doc");
    c.def_static("loads", &loads, py::arg("text"),
                 py::arg("width") = static_cast<long long>(DEFAULT_DRAW_WID),
                 py::arg("height") = static_cast<long long>(DEFAULT_DRAW_HT),
                 "A new world read from a data file's text (str or bytes), as load reads a "
                 "file.");
    c.def("save", &save, py::arg("path"),
          R"doc(Writes the world to path as the programs save it (the same bytes), through
their safe save: the file is replaced only once it is complete.  Raises
OSError when it cannot be written.)doc");
    // Bytes a title may hold that are not UTF-8 come back as loads takes
    // them again.
    c.def(
        "dumps",
        [](PyWorld *p) { return dumps_bytes(p).attr("decode")("utf-8", "surrogateescape"); },
        "The data file save would write, as str (World.loads reads it back).");
}
