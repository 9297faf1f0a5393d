/*
 * Reads a sweep file in one forward pass, keeping the current line and its fields. read_sweep_row
 * clears the error and runs a sweep_reader, which takes the header first and then each row up to
 * the wanted one. Lines come from next_line through sweep_reader::line, which keeps the line count
 * that messages quote. The first failure ends the read with its text in the caller's error string,
 * and an error string still empty after a failed read of a row means that the file simply ended.
 */
#include "cli/sweep_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

enum line_status { LINE_OK, LINE_END, LINE_TOO_LONG, LINE_NUL, LINE_ERROR };

// One line into text, its ending left out.  Past SWEEP_LINE_MAX bytes the
// line is not kept.
line_status next_line(FILE *f, std::string &text)
{
    text.clear();
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        // The break leaves any true, so an empty line comes back as LINE_OK with empty text and is
        // not taken for the end of the file.
        if (c == '\n')
            break;
        if (c == '\0')
            return LINE_NUL;
        // Tested before the byte is added, so a line of exactly SWEEP_LINE_MAX bytes passes; a
        // carriage return at its end counts towards them.
        if (text.size() >= SWEEP_LINE_MAX)
            return LINE_TOO_LONG;
        text.push_back(static_cast<char>(c));
    }
    // getc gives EOF for a read error as well as for the end of the file, so the two are told
    // apart here.
    if (std::ferror(f))
        return LINE_ERROR;
    // A last line without a newline has set any and is still returned; the call after it reports
    // the end.
    if (!any)
        return LINE_END;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return LINE_OK;
}

// Passes over one line, keeping nothing: false at the end of the file.
bool skip_line(FILE *f)
{
    int c;
    bool any = false;
    while ((c = std::getc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
    }
    return any;
}

// Works on the half-open range from first to last of s; a range of nothing but blanks gives an
// empty string.
std::string trim(const std::string &s, size_t first, size_t last)
{
    while (first < last && (s[first] == ' ' || s[first] == '\t'))
        first++;
    while (last > first && (s[last - 1] == ' ' || s[last - 1] == '\t'))
        last--;
    return s.substr(first, last - first);
}

// The fields of a line, or a reason.
bool split_fields(const std::string &line, std::vector<std::string> &fields, std::string &why)
{
    fields.clear();
    if (line.find('"') != std::string::npos) {
        why = "a quote; fields are not quoted in a sweep file";
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        size_t end = comma == std::string::npos ? line.size() : comma;
        // Checked before the field is added, so exactly SWEEP_COLUMNS_MAX fields pass and one more
        // is refused.
        if (fields.size() == SWEEP_COLUMNS_MAX) {
            why = "more than " + std::to_string(SWEEP_COLUMNS_MAX) + " fields";
            return false;
        }
        // Empty fields are kept: "a,,b" gives three fields and "a," gives two.
        fields.push_back(trim(line, start, end));
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Owns the open file and closes it on every way out, which is why it cannot be copied. It serves
// one read, since read opens the file and the line count starts at 0.
class sweep_reader {
public:
    sweep_reader(const char *path, std::string &error) : path_(path), error_(error) {}
    ~sweep_reader()
    {
        if (f_)
            std::fclose(f_);
    }
    sweep_reader(const sweep_reader &) = delete;
    sweep_reader &operator=(const sweep_reader &) = delete;

    bool read(long long row, sweep_row &out)
    {
        f_ = std::fopen(path_, "r");
        if (f_ == nullptr)
            return fail_file(std::strerror(errno));
        std::string text;
        std::vector<std::string> fields;
        if (!line(text, "it is empty: no header line"))
            return false;
        // Left in place, the mark's three bytes would become part of the first column's name.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        if (!header(text, out.columns))
            return false;
        // Every row before the wanted one is checked as well, so a malformed row 2 also fails a
        // request for row 5.
        for (long long r = 0; r <= row; r++) {
            // With no end message, the end of the file leaves error_ empty, and missing_row relies
            // on that.
            if (!line(text, nullptr))
                return missing_row(row, r);
            std::string why;
            if (text.empty())
                return fail_line("an empty line");
            if (!split_fields(text, fields, why))
                return fail_line(why);
            // After this check values and columns have equal lengths, so callers can use one index
            // for both.
            if (fields.size() != out.columns.size())
                return fail_line("row " + std::to_string(r) + " has " +
                                 std::to_string(fields.size()) +
                                 (fields.size() == 1 ? " field" : " fields") + ", the header " +
                                 std::to_string(out.columns.size()));
        }
        out.values = fields;
        out.line = line_;
        return true;
    }

private:
    // The next line; at the end of the file an error when end_message is
    // given, else just false.
    bool line(std::string &text, const char *end_message)
    {
        line_status st = next_line(f_, text);
        // Counted before the status is looked at, so that a message about a bad line names that
        // line.
        if (st != LINE_END)
            line_++;
        switch (st) {
        case LINE_OK: return true;
        case LINE_END: return end_message ? fail_file(end_message) : false;
        case LINE_TOO_LONG:
            return fail_line("a line longer than " + std::to_string(SWEEP_LINE_MAX) + " bytes");
        case LINE_NUL: return fail_line("a NUL byte");
        case LINE_ERROR: return fail_file(std::strerror(errno));
        }
        return false;
    }

    bool header(const std::string &text, std::vector<std::string> &columns)
    {
        std::string why;
        if (!split_fields(text, columns, why))
            return fail_line(why);
        for (size_t i = 0; i < columns.size(); i++) {
            if (columns[i].empty())
                return fail_line("column " + std::to_string(i + 1) + " of the header has no name");
            // Each name is compared with those before it; at most SWEEP_COLUMNS_MAX names keep
            // this cheap.
            for (size_t j = 0; j < i; j++)
                if (columns[j] == columns[i])
                    return fail_line("the column '" + columns[i] + "' is named twice");
        }
        return true;
    }

    // Row `row` is not there: found rows 0 to found - 1.  The rest of the
    // lines are counted for the message.
    bool missing_row(long long row, long long found)
    {
        // An error already set by line, such as a NUL byte, is kept; only a plain end of file gets
        // the message about a missing row.
        if (error_.empty()) {
            long long rows = found;
            while (skip_line(f_))
                rows++;
            // Where the row would be: the header, then one line a row.
            error_ = std::string(path_) + ":" + std::to_string(row + 2) + ": no row " +
                     std::to_string(row) + ": the file has " + std::to_string(rows) +
                     (rows == 1 ? " row" : " rows") + " after its header";
            // With no rows there is no range to give, and rows - 1 would print as -1.
            if (rows > 0)
                error_ += ", 0 to " + std::to_string(rows - 1);
        }
        return false;
    }

    bool fail_line(const std::string &why)
    {
        error_ = std::string(path_) + ":" + std::to_string(line_) + ": " + why;
        return false;
    }

    bool fail_file(const std::string &why)
    {
        error_ = std::string(path_) + ": " + why;
        return false;
    }

    const char *path_;
    // Refers to the caller's string, which must outlive the reader.
    std::string &error_;
    FILE *f_ = nullptr;
    long long line_ = 0;
};

}  // namespace

bool read_sweep_row(const char *path, long long row, sweep_row &out, std::string &error)
{
    error.clear();
    sweep_reader reader(path, error);
    return reader.read(row, out);
}
