// The exports of the file-name line: the names they write, the bytes from
// the lab (core/lab.h) or the graphs' picture, the safe save and the
// strip's message.
#include "app/export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/app_world.h"
#include "app/graphs_window.h"
#include "app/strip.h"
#include "core/lab.h"
#include "core/world.h"

namespace {

enum { LINE_MAX = 2 * FILE_NAME_SIZE + 128 };

const char *extension(int op) { return op == F_EXPORT_GRAPH ? ".pbm" : ".csv"; }

bool ends_with(const std::string &s, const char *end)
{
    size_t n = std::strlen(end);
    // The size test comes first because the subtraction is unsigned: for "a" against ".csv", 1 - 4
    // would wrap and compare would throw.
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// A short count from fwrite makes the callback return false, which is how safe_write learns that
// the write failed; empty bytes count as written.
file_status write_bytes(const char *path, const std::string &bytes)
{
    return safe_write(path, [&bytes](FILE *f) {
        return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
}

}  // namespace

bool is_export(int op)
{
    return op == F_EXPORT_DATA || op == F_EXPORT_GRAPH || op == F_EXPORT_TABLE;
}

const char *export_prompt(int op)
{
    switch (op) {
    case F_EXPORT_DATA: return "Export data: ";
    case F_EXPORT_GRAPH: return "Export graph: ";
    case F_EXPORT_TABLE: return "Export table: ";
    }
    return "";
}

// The extension is added only when the name lacks it, in the same case: "run" and "run.csv" both
// give "run.csv", but "run.CSV" gives "run.CSV.csv".
std::string export_shown_name(int op, const char *name)
{
    std::string s = name;
    if (!ends_with(s, extension(op)))
        s += extension(op);
    return s;
}

// path needs room for FILE_NAME_SIZE bytes and is written only when the result is FS_OK. The empty
// name is refused before the extension is added, or it would become a file called ".csv".
file_status export_path(int op, const char *name, char *path)
{
    if (name[0] == '\0')
        return FS_EMPTY_NAME;
    std::string shown = export_shown_name(op, name);
    // The length is taken with the extension on, and equality is refused too, so the copy below
    // has room for the terminating null.
    if (shown.size() >= FILE_NAME_SIZE)
        return FS_NAME_TOO_LONG;
    char buf[FILE_NAME_SIZE];
    std::memcpy(buf, shown.c_str(), shown.size() + 1);
    // An unknown user's "~" stays as typed, and the open says why it fails.
    const char *expanded = tilde_expand(buf);
    if (!expanded)
        expanded = shown.c_str();
    std::snprintf(path, FILE_NAME_SIZE, "%s", expanded);
    return FS_OK;
}

// Resolves the name through export_path, as export_run does, so the answer is about the very file
// that would be written. A name that is refused gives false.
bool export_would_replace(int op, const char *name)
{
    char path[FILE_NAME_SIZE];
    return export_path(op, name, path) == FS_OK && path_would_replace(path);
}

action_result export_run(int op, const char *name)
{
    World &w = app_world();
    char path[FILE_NAME_SIZE] = "";
    file_status st = export_path(op, name, path);
    int error = 0;
    if (st == FS_OK) {
        std::string bytes;
        if (op == F_EXPORT_GRAPH) {
            std::vector<unsigned char> pixels;
            int wid = 0, ht = 0;
            // The picture is fetched before anything is written, so a failure here leaves an
            // existing file as it was.
            if (!graphs_picture(pixels, &wid, &ht)) {
                strip_message("Cannot export the graph: the X server gave no picture");
                return {AR_REFUSED, nullptr};
            }
            bytes = pbm_bytes(pixels.data(), wid, ht);
        } else {
            bytes = op == F_EXPORT_DATA ? lab_export_csv(w) : lab_table_csv(w);
        }
        st = write_bytes(path, bytes);
        // Taken at once, before a later call can change errno.
        error = errno;
        if (st == FS_OK)
            file_saved(path);
    }
    char line[LINE_MAX];
    file_outcome_line(w, line, sizeof line, st == FS_EMPTY_NAME ? name : path, F_SAVE, st, error,
                      "");
    strip_message(line);
    // Where the old contents of a damaged file are must not be lost to the
    // strip's width.
    if (st == FS_DAMAGED)
        std::fprintf(stderr, "quivermesh: %s\n", line);
    return {st == FS_OK ? AR_NONE : AR_REFUSED, nullptr};
}

// Takes one byte per pixel, row after row without padding, and sets a bit for each nonzero one.
// Rows are padded to whole bytes, leftmost pixel in the highest bit: at width 10 a row is (10 + 7)
// / 8 = 2 bytes, and x = 9 sets 0x80 >> 1 = 0x40 in the second.
std::string pbm_bytes(const unsigned char *pixels, int width, int height)
{
    char head[48];
    int n = std::snprintf(head, sizeof head, "P4\n%d %d\n", width, height);
    std::string out(head, (size_t)n);
    int row = (width + 7) / 8;
    std::string bits((size_t)row * height, '\0');
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (pixels[(size_t)y * width + x])
                bits[(size_t)y * row + x / 8] |= (char)(0x80 >> (x % 8));
    return out + bits;
}
