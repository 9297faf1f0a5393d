// The reader of the data file: load (replacing the structure and the
// parameters) and insert (adding the structure only).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/file.h"
#include "core/file_format.h"
#include "core/file_locale.h"
#include "core/lab.h"
#include "core/obj.h"
#include "core/param_set.h"
#include "core/param_words.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/select.h"
#include "core/world.h"

namespace {

const int WORD_LEN = 4;

bool is_space(int c)
{
    // isspace in the "C" locale: what a blank in a scanf format skips.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The bytes of a file, in a block that grows only when asked and says so
// when the memory cannot be had (a std::vector would throw, or in the web
// build abort).
class text_buffer {
public:
    text_buffer() = default;
    ~text_buffer() { std::free(p_); }
    text_buffer(const text_buffer &) = delete;
    text_buffer &operator=(const text_buffer &) = delete;

    char *data() { return p_; }
    const char *data() const { return p_; }
    size_t size() const { return n_; }
    char operator[](size_t i) const { return p_[i]; }

    bool reserve(size_t n)
    {
        if (n <= cap_)
            return true;
        char *q = static_cast<char *>(std::realloc(p_, n ? n : 1));
        if (q == nullptr)
            return false;
        p_ = q;
        cap_ = n;
        return true;
    }
    // Growing past the block takes half as much again, where it can.
    bool resize(size_t n)
    {
        if (n > cap_ &&
            !reserve(cap_ <= SIZE_MAX / 3 && n < cap_ + cap_ / 2 ? cap_ + cap_ / 2 : n) &&
            !reserve(n))
            return false;
        n_ = n;
        return true;
    }

private:
    char *p_ = nullptr;
    size_t n_ = 0, cap_ = 0;
};

// The whole file in memory, read with the semantics of fgets, fgetc and
// fscanf on the stream.  Numbers in their plain written form are converted
// here directly; anything else is handed to fscanf itself on a memory stream
// over the same bytes, so that odd input is read exactly as the stream
// functions read it.
class scanner {
public:
    explicit scanner(text_buffer &text) : text_(text), pos_(0) {}
    ~scanner()
    {
        if (mem_)
            std::fclose(mem_);
    }
    scanner(const scanner &) = delete;
    scanner &operator=(const scanner &) = delete;

    // The next command word: four characters, or fewer when a newline (kept
    // in the word) or the end comes first.  Returns the count.
    int read_word(char word[WORD_LEN + 1])
    {
        int n = 0;
        while (n < WORD_LEN && pos_ < text_.size()) {
            char c = text_[pos_++];
            word[n++] = c;
            if (c == '\n')
                break;
        }
        word[n] = '\0';
        return n;
    }

    // The rest of the line, its newline left out; len takes its length and
    // the newline is passed over.
    const char *rest_of_line(size_t &len)
    {
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != '\n')
            pos_++;
        len = pos_ - start;
        if (pos_ < text_.size())
            pos_++;
        return text_.data() + start;
    }

    size_t position() const { return pos_; }

    void skip_to_eol()
    {
        while (pos_ < text_.size())
            if (text_[pos_++] == '\n')
                return;
    }

    // fscanf(stream, format, targets...) for formats made of "%d", "%lf" and
    // blanks: the number of values stored, or EOF when the input ended
    // before the first one.
    template <typename... T>
    int scan(const char *format, T *...targets)
    {
        target t[] = {target(targets)...};
        int stored = 0;
        size_t next = 0;
        for (const char *f = format; *f;) {
            if (is_space(static_cast<unsigned char>(*f))) {
                skip_blanks();
                while (is_space(static_cast<unsigned char>(*f)))
                    f++;
                continue;
            }
            // A conversion: "%d" or "%lf".
            bool real = f[1] == 'l';
            f += real ? 3 : 2;
            skip_blanks();
            if (pos_ == text_.size())
                return stored ? stored : EOF;
            int r = real ? convert_double(t[next].d) : convert_int(t[next].i);
            if (r != 1)
                return stored ? stored : r;
            stored++;
            next++;
        }
        return stored;
    }

private:
    struct target {
        explicit target(int *p) : i(p), d(nullptr) {}
        explicit target(double *p) : i(nullptr), d(p) {}
        int *i;
        double *d;
    };

    void skip_blanks()
    {
        while (pos_ < text_.size() && is_space(static_cast<unsigned char>(text_[pos_])))
            pos_++;
    }

    int peek(size_t at) const
    {
        return at < text_.size() ? static_cast<unsigned char>(text_[at]) : EOF;
    }

    // An optional sign and digits.  Up to nine digits there is no overflow
    // to think about.  Past that, scanf's "%d" has no defined result and C
    // libraries differ, so the value is taken here as glibc's scanf takes
    // it: strtol's 64-bit long, saturated at its range, stored in an int by
    // its low 32 bits.
    int convert_int(int *out)
    {
        size_t q = pos_;
        bool negative = false;
        if (peek(q) == '+' || peek(q) == '-')
            negative = peek(q++) == '-';
        size_t digits = q;
        int v = 0;
        while (is_digit(peek(q)) && q - digits < 9)
            v = v * 10 + (peek(q++) - '0');
        if (q == digits)
            return fallback("%d", out);
        if (is_digit(peek(q))) {
            *out = long_digits(digits, negative, &q);
            pos_ = q;
            return 1;
        }
        *out = negative ? -v : v;
        pos_ = q;
        return 1;
    }

    int long_digits(size_t first, bool negative, size_t *end)
    {
        const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
        uint64_t magnitude = 0;
        size_t q = first;
        for (; is_digit(peek(q)); q++) {
            unsigned d = static_cast<unsigned>(peek(q) - '0');
            magnitude = magnitude > (limit - d) / 10 ? limit : magnitude * 10 + d;
        }
        *end = q;
        uint64_t bits = negative ? ~magnitude + 1 : magnitude;
        return static_cast<int32_t>(static_cast<uint32_t>(bits));
    }

    // Sign, digits, an optional fraction and exponent, ended by a blank or
    // the end of the file.
    int convert_double(double *out)
    {
        size_t q = pos_;
        if (peek(q) == '+' || peek(q) == '-')
            q++;
        size_t mantissa = q;
        while (is_digit(peek(q)))
            q++;
        if (q == mantissa)
            return fallback_double(out);
        if (peek(q) == '.') {
            q++;
            while (is_digit(peek(q)))
                q++;
        }
        if (peek(q) == 'e' || peek(q) == 'E') {
            q++;
            if (peek(q) == '+' || peek(q) == '-')
                q++;
            size_t exponent = q;
            while (is_digit(peek(q)))
                q++;
            if (q == exponent)
                return fallback_double(out);
        }
        if (peek(q) != EOF && !is_space(peek(q)))
            return fallback_double(out);

        // from_chars takes no plus sign; a value out of range is left to
        // the stream functions, which store the infinity or the underflow.
        const char *first = text_.data() + pos_;
        if (*first == '+')
            first++;
        double v;
        if (!parse_double(first, text_.data() + q, v))
            return fallback_double(out);
        *out = v;
        pos_ = q;
        return 1;
    }

    // The C libraries differ on the sign of a "-nan": some keep it, some
    // drop it.  It is kept here, so that every build reads the same value.
    int fallback_double(double *out)
    {
        size_t q = pos_;
        while (is_space(peek(q)))
            q++;
        bool minus = peek(q) == '-';
        int r = fallback("%lf", out);
        if (r == 1 && std::isnan(*out))
            *out = std::copysign(*out, minus ? -1.0 : 1.0);
        return r;
    }

    template <typename T>
    int fallback(const char *conversion, T *out)
    {
        if (mem_ == nullptr) {
            mem_ = fmemopen(text_.data(), text_.size(), "r");
            if (mem_ == nullptr) {
                no_memory_ = no_memory_ || errno == ENOMEM;
                return EOF;
            }
        }
        std::fseek(mem_, static_cast<long>(pos_), SEEK_SET);
        int r = std::fscanf(mem_, conversion, out);
        long at = std::ftell(mem_);
        pos_ = at < 0 ? text_.size() : static_cast<size_t>(at);
        return r;
    }

    text_buffer &text_;
    size_t pos_;
    FILE *mem_ = nullptr;
    bool no_memory_ = false;

public:
    // A number could not be read for want of memory: what was read since
    // is not what the file says.
    bool no_memory() const { return no_memory_; }
};

enum read_result { READ_DONE, READ_FAILED, READ_NO_MEMORY };

// Reads into text from its current end until it holds limit bytes or the
// input ends; READ_FAILED, with errno, on a read error.
read_result read_up_to(int fd, text_buffer &text, size_t limit)
{
    const size_t CHUNK = 1 << 16;
    size_t used = text.size();
    while (used < limit) {
        size_t want = std::min(CHUNK, limit - used);
        if (!text.resize(used + want)) {
            text.resize(used);
            return READ_NO_MEMORY;
        }
        ssize_t n = read(fd, text.data() + used, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            text.resize(used);
            return n == 0 ? READ_DONE : READ_FAILED;
        }
        used += static_cast<size_t>(n);
        text.resize(used);
    }
    return READ_DONE;
}

// A load or insert that failed for want of memory, with the masses it
// would have made; -1 when not even the file could be held.
file_status no_memory(World &w, long long masses)
{
    w.load_needed_masses = masses;
    return FS_NO_MEMORY;
}

file_status read_status(World &w, read_result r)
{
    return r == READ_DONE ? FS_OK : r == READ_FAILED ? FS_OPEN_FAILED : no_memory(w, -1);
}

// Reads a whole data file: the tag first, within a few bytes, and only then
// the rest, at most limit bytes in all.
file_status read_input(World &w, int fd, size_t limit, text_buffer &text)
{
    const size_t TAG_BOUND = 64;
    file_status st = read_status(w, read_up_to(fd, text, std::min(limit, TAG_BOUND)));
    if (st != FS_OK)
        return st;
    // The first command word: four characters, or fewer before a newline.
    if (text.size() < WORD_LEN || std::memchr(text.data(), '\n', WORD_LEN - 1) != nullptr ||
        std::strncmp(text.data(), file_version, WORD_LEN) != 0)
        return FS_NOT_DATA_FILE;
    return read_status(w, read_up_to(fd, text, limit));
}

file_status read_structure(World &w, text_buffer &text, bool insert);

// A word that is empty or only blanks carries no command and is passed over.
bool blank_word(const char *word) { return word[std::strspn(word, " \t\r\n")] == '\0'; }

bool is_word(const char *word, const char *name) { return std::strncmp(word, name, WORD_LEN) == 0; }

// Reads the values of a parameter line of word w, as the table says.
void scan_values(scanner &f, const param_word &w, param_values &v)
{
    int n = 0;
    switch (w.kind) {
    case PK_NUMBER: n = f.scan("%lf\n", &v.reals[0]); break;
    case PK_FLAG:
    case PK_CENTER: n = f.scan("%d\n", &v.ints[0]); break;
    case PK_FORCE: n = f.scan("%d %lf %lf\n", &v.ints[0], &v.reals[0], &v.reals[1]); break;
    case PK_GRID_SNAP: n = f.scan("%lf %d\n", &v.reals[0], &v.ints[0]); break;
    case PK_WALLS:
        n = f.scan("%d %d %d %d\n", &v.ints[0], &v.ints[1], &v.ints[2], &v.ints[3]);
        break;
    }
    v.stored = n > 0 ? n : 0;
}

// The parameters a load reads, kept aside until the load has succeeded.
struct read_params {
    sim_state st;
    int file_center = -1;
    int force_on[BF_NUM];  // -1 not given, else the last flag read
    explicit read_params(const sim_state &live) : st(live)
    {
        std::fill(force_on, force_on + BF_NUM, -1);
    }
};

// Reads one parameter line whose word has been read into p; false if the
// word is not a parameter word.
bool read_param(scanner &f, const char *word, read_params &p)
{
    const param_word *w = find_param_word(word);
    if (w == nullptr)
        return false;
    int force = 0;
    // After a force index out of range the rest of the line is left to be
    // read as the next command word.
    if (w->kind == PK_FORCE && (f.scan("%d", &force) != 1 || force < 0 || force >= BF_NUM))
        return true;
    param_values v;
    scan_values(f, *w, v);
    apply_param_values(*w, force, v, p.st, p.force_on, &p.file_center);
    return true;
}

// The identifiers of the file's mass lines, each with the index of the mass
// made for it; the first line with an identifier wins, which is the one
// whose mass has the lowest index.  Identifiers are mostly small and dense
// (the writer's indices), so they go in a direct table; the others,
// negative or far out, in a list sorted once all are in.  The blocks come
// from malloc, so that running out of memory is an answer (false), not an
// exception.
class id_table {
public:
    id_table() = default;
    ~id_table()
    {
        std::free(direct_);
        std::free(others_);
    }
    id_table(const id_table &) = delete;
    id_table &operator=(const id_table &) = delete;

    // Records a mass line; false when the memory for it cannot be had.
    bool add(int id, int index)
    {
        lines_++;
        if (id >= 0 && static_cast<size_t>(id) < direct_limit()) {
            size_t i = static_cast<size_t>(id);
            if (i >= direct_n_ && !grow_direct(std::max(i + 1, direct_n_ * 2)))
                return false;
            if (direct_[i] == NONE)
                direct_[i] = index;
            return true;
        }
        if (others_n_ == others_cap_) {
            size_t cap = others_cap_ ? others_cap_ * 2 : 32;
            void *q = cap <= SIZE_MAX / sizeof(pair) ? std::realloc(others_, cap * sizeof(pair))
                                                     : nullptr;
            if (q == nullptr)
                return false;
            others_ = static_cast<pair *>(q);
            others_cap_ = cap;
        }
        others_[others_n_++] = pair{id, index};
        return true;
    }

    // Called once every mass line is in, before the first find.
    void finish() { std::sort(others_, others_ + others_n_); }

    bool find(int id, int *index) const
    {
        int best = NONE;
        if (id >= 0 && static_cast<size_t>(id) < direct_n_)
            best = direct_[static_cast<size_t>(id)];
        // An identifier first seen beyond the direct range as it then was
        // is among the others, though the range may since have grown past
        // it.
        const pair *p = std::lower_bound(others_, others_ + others_n_, pair{id, INT_MIN});
        if (p != others_ + others_n_ && p->id == id && (best == NONE || p->index < best))
            best = p->index;
        if (best == NONE)
            return false;
        *index = best;
        return true;
    }

private:
    static constexpr int NONE = -1;

    struct pair {
        int id, index;
        bool operator<(const pair &o) const { return id != o.id ? id < o.id : index < o.index; }
    };

    // The direct table stays within a few entries per mass line.
    size_t direct_limit() const { return 4 * lines_ + 1024; }

    bool grow_direct(size_t n)
    {
        void *q = n <= SIZE_MAX / sizeof(int) ? std::realloc(direct_, n * sizeof(int)) : nullptr;
        if (q == nullptr)
            return false;
        direct_ = static_cast<int *>(q);
        std::fill(direct_ + direct_n_, direct_ + n, NONE);
        direct_n_ = n;
        return true;
    }

    int *direct_ = nullptr;
    size_t direct_n_ = 0;
    pair *others_ = nullptr;
    size_t others_n_ = 0, others_cap_ = 0;
    size_t lines_ = 0;
};

const int MASS_NUMBERS = 7, SPRING_NUMBERS = 6;

// A mass line's numbers, as the reader reads them into a new mass.
struct mass_line {
    int id = 0;
    double x = 0.0, y = 0.0, vx = 0.0, vy = 0.0, mass_val = 0.0, elastic = 0.0;
    int read(scanner &f)
    {
        return f.scan("%d %lf %lf %lf %lf %lf %lf\n", &id, &x, &y, &vx, &vy, &mass_val, &elastic);
    }
};

struct spring_line {
    int ignored = 0, m1 = 0, m2 = 0;
    double ks = 0.0, kd = 0.0, restlen = 0.0;
    int read(scanner &f)
    {
        return f.scan("%d %d %d %lf %lf %lf\n", &ignored, &m1, &m2, &ks, &kd, &restlen);
    }
};

// The fields a line did not give stay as create_mass and create_spring set
// them: zero.
bool add_mass(World &w, const mass_line &l, int numbers, id_table &ids, bool select)
{
    int m = try_create_mass(w);
    if (m < 0)
        return false;
    mass_ref ms = w.masses[m];
    double *fields[] = {&ms.x, &ms.y, &ms.vx, &ms.vy, &ms.mass_val, &ms.elastic};
    const double values[] = {l.x, l.y, l.vx, l.vy, l.mass_val, l.elastic};
    for (int k = 0; k + 1 < numbers && k < 6; k++)
        *fields[k] = values[k];
    if (numbers >= 1 && !ids.add(l.id, m))
        return false;
    if (w.load_mass_ids != nullptr && numbers >= 1) {
        try {
            if (w.load_mass_ids->size() <= static_cast<size_t>(m))
                w.load_mass_ids->resize(static_cast<size_t>(m) + 1, -1);
        } catch (const std::bad_alloc &) {
            return false;
        }
        (*w.load_mass_ids)[static_cast<size_t>(m)] = l.id;
    }
    if (ms.mass_val < 0.0) {
        ms.mass_val = -ms.mass_val;
        ms.status |= S_FIXED;
    }
    ms.radius = mass_radius(w, ms.mass_val);
    if (select)
        select_object(w, m, 1, 0);
    return true;
}

bool add_spring(World &w, const spring_line &l, int numbers, bool select)
{
    int s = try_create_spring(w);
    if (s < 0)
        return false;
    spring &sp = w.springs[s];
    if (numbers >= 2)
        sp.m1 = l.m1;
    if (numbers >= 3)
        sp.m2 = l.m2;
    if (numbers >= 4)
        sp.ks = l.ks;
    if (numbers >= 5)
        sp.kd = l.kd;
    if (numbers >= 6)
        sp.restlen = l.restlen;
    if (select)
        select_object(w, s, 0, 0);
    return true;
}

bool lookup(const id_table &ids, int id, int *index) { return ids.find(id, index); }

}  // namespace

void skip_to_eol(FILE *f)
{
    int c;
    do
        c = std::getc(f);
    while (c != EOF && c != '\n');
}

int file_warnings(const World &w) { return w.load_warnings; }

size_t scan_param_values(const param_word &w, const char *text, size_t len, param_values &v)
{
    c_locale_scope c_locale;
    text_buffer copy;
    if (len == 0 || !copy.resize(len))
        return 0;
    std::memcpy(copy.data(), text, len);
    scanner in(copy);
    scan_values(in, w, v);
    return in.position();
}

long long file_needed_masses(const World &w) { return w.load_needed_masses; }

file_status load_fd(World &w, int fd, bool insert, size_t limit)
{
    w.load_warnings = 0;
    text_buffer text;
    // One byte past the limit tells an input that goes on from one that
    // ends there.
    file_status st = read_input(w, fd, limit < SIZE_MAX ? limit + 1 : limit, text);
    if (st == FS_OK && text.size() > limit)
        return FS_TOO_LARGE;
    return st == FS_OK ? read_structure(w, text, insert) : st;
}

file_status load_file(World &w, const char *path, bool insert)
{
    w.load_warnings = 0;
    // Without O_NONBLOCK a pipe with no writer would hold the open forever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd < 0) {
        // A socket (or a device without a driver) cannot be opened at all:
        // the reason the user needs is what it is, as for a pipe.
        int error = errno;
        if (error == ENXIO && stat(path, &st) == 0 && !S_ISREG(st.st_mode))
            return FS_NOT_REGULAR;
        errno = error;
        return FS_OPEN_FAILED;
    }
    file_status result = FS_OK;
    int error = 0;
    if (fstat(fd, &st) != 0) {
        result = FS_OPEN_FAILED;
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        result = FS_OPEN_FAILED;
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        // A device or a pipe could feed us without end.
        result = FS_NOT_REGULAR;
    }
    text_buffer text;
    if (result == FS_OK) {
        // The size the file had when opened bounds what is read.
        if (!text.reserve(static_cast<size_t>(st.st_size)))
            result = no_memory(w, -1);
        else
            result = read_input(w, fd, static_cast<size_t>(st.st_size), text);
        error = errno;
    }
    close(fd);
    if (result != FS_OK) {
        errno = error;
        return result;
    }
    return read_structure(w, text, insert);
}

namespace {

// What a read has put in the store, for taking it out again.
struct read_undo {
    World &w;
    bool insert;
    int masses, springs;  // the counts before an insert
    int mass_alloc, spring_alloc;
    bool done = false;

    read_undo(World &world, bool ins)
        : w(world),
          insert(ins),
          masses(world.num_mass),
          springs(world.num_spring),
          mass_alloc(world.num_mass_alloc),
          spring_alloc(world.num_spring_alloc)
    {}
    // The store as it was before the read, and the memory given back.
    void roll_back()
    {
        if (done)
            return;
        done = true;
        if (insert) {
            store_truncate(w, masses, springs);
            store_give_back(w, mass_alloc, spring_alloc);
        } else {
            store_end_replace(w, false);
        }
    }
};

file_status read_structure(World &w, text_buffer &text, bool insert)
{
    c_locale_scope c_locale;
    scanner in(text);
    char word[WORD_LEN + 1];
    if (in.read_word(word) == 0 || std::strncmp(word, file_version, WORD_LEN) != 0)
        return FS_NOT_DATA_FILE;
    size_t header_len;
    const char *header = in.rest_of_line(header_len);

    // A load builds the new structure beside the old one, and reads the
    // parameters aside, so that a load that runs out of memory leaves
    // everything as it was.
    bool select = false;
    read_undo undo(w, insert);
    if (insert) {
        select = !anything_selected(w);
    } else if (!store_begin_replace(w)) {
        undo.done = true;
    }

    int first_spring = w.num_spring;
    read_params params(w.params);
    if (!insert)
        title_from_header(params.st.title, header, header_len);
    id_table ids;
    // Out of memory: the store is back as it was, and the rest of the file
    // is only read to count its masses.
    bool counting = undo.done;
    long long file_masses = 0;
    int missing = 0;

    int n;
    while ((n = in.read_word(word)) > 0) {
        if (blank_word(word))
            continue;
        if (is_word(word, "mass")) {
            file_masses++;
            mass_line l;
            int got = l.read(in);
            if (got < MASS_NUMBERS)
                missing++;
            if (!counting && !add_mass(w, l, got, ids, select))
                counting = true;
        } else if (is_word(word, "spng")) {
            spring_line l;
            int got = l.read(in);
            if (got < SPRING_NUMBERS)
                missing++;
            if (!counting && !add_spring(w, l, got, select))
                counting = true;
        } else if (insert) {
            // Parameter lines pass by in pieces, with no effect.
        } else if (!read_param(in, word, params)) {
            if (!counting) {
                std::fprintf(stderr, "Unknown command: %4.4s\n", word);
                w.load_warnings++;
            }
            // A short word may have taken its newline already; the next
            // line is not part of it.
            if (word[n - 1] != '\n')
                in.skip_to_eol();
        }
        if (in.no_memory())
            counting = true;
        if (counting)
            undo.roll_back();
    }
    if (!counting) {
        ids.finish();
        for (int s = first_spring; s < w.num_spring; s++) {
            spring &sp = w.springs[s];
            int m1, m2;
            if (lookup(ids, sp.m1, &m1) && lookup(ids, sp.m2, &m2)) {
                sp.m1 = m1;
                sp.m2 = m2;
            } else {
                // Told below, once the read has succeeded.
                delete_spring(w, s);
            }
        }
        counting = !try_reconnect_masses(w);
    }
    if (counting) {
        undo.roll_back();
        return no_memory(w, file_masses);
    }

    // Done: nothing from here on can fail.
    if (!insert) {
        // What the command line sets comes after the file's own lines.
        apply_load_overrides(w, params.st, params.force_on, &params.file_center);
        store_end_replace(w, true);
        char force_on[BF_NUM];
        std::copy(w.params.force_on, w.params.force_on + BF_NUM, force_on);
        w.params = params.st;
        std::copy(force_on, force_on + BF_NUM, w.params.force_on);
        // A force's switch takes the file's word; a force the file does not
        // name keeps its own.
        for (int i = 0; i < BF_NUM; i++)
            if (params.force_on[i] >= 0)
                w.params.force_on[i] = params.force_on[i] != 0 ? 1 : 0;
        int c;
        w.params.center_id =
            params.file_center >= 0 && lookup(ids, params.file_center, &c) ? c : -1;
        run_time_restart(w, false);
    }
    for (int s = first_spring; s < w.num_spring; s++) {
        if (!(w.springs[s].status & S_ALIVE)) {
            std::fprintf(stderr, "Spring %d not connected to existing mass\n", s);
            w.load_warnings++;
        }
    }
    if (missing > 0) {
        std::fprintf(stderr, "%d record%s had missing numbers\n", missing, missing == 1 ? "" : "s");
        w.load_warnings++;
    }

    return FS_OK;
}

}  // namespace
