/*
 * Builds one JSON object by appending text to a string from left to right, with no tree in
 * between. summary_line fixes the order of the members and hands strings and doubles to the two
 * public append functions, while integers are written in plain decimal. A setting's kind decides
 * whether it becomes one number or an array. No step reports an error: a double that is not finite
 * or a byte that is not UTF-8 is replaced by text JSON allows.
 */
#include "cli/summary.h"

#include <cmath>

#include "core/file_format.h"
#include "core/state_hash.h"

namespace {

// The length of the well-formed UTF-8 sequence at p (at most n bytes), or 0:
// no overlong forms, no surrogates, nothing past U+10FFFF.
size_t utf8_length(const unsigned char *p, size_t n)
{
    // The first byte is read before any length test, so n must be at least 1.
    unsigned c = p[0];
    size_t len;
    unsigned lo = 0x80, hi = 0xbf;  // the range of the second byte
    if (c < 0x80)
        return 1;
    // 0xc0 and 0xc1 could only start overlong forms of ASCII, and 0x80 to 0xbf only continue a
    // sequence, so all of these fall through to 0.
    if (c >= 0xc2 && c <= 0xdf)
        len = 2;
    else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        // A lower second byte would encode a value under U+0800, which fits in two bytes.
        if (c == 0xe0)
            lo = 0xa0;
        // 0xed 0xa0 would begin the surrogates at U+D800.
        if (c == 0xed)
            hi = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0)
            lo = 0x90;
        // 0xf4 0x90 would already be U+110000.
        if (c == 0xf4)
            hi = 0x8f;
    } else
        return 0;
    // The length is tested first, so that no byte past the n given is read.
    if (n < len || p[1] < lo || p[1] > hi)
        return 0;
    for (size_t k = 2; k < len; k++)
        if (p[k] < 0x80 || p[k] > 0xbf)
            return 0;
    return len;
}

void append_int(std::string &out, long long v) { out += std::to_string(v); }

// The leading comma means that the object must already hold a member when this is called.
void append_key(std::string &out, const char *key)
{
    out += ',';
    append_json_string(out, key, std::char_traits<char>::length(key));
    out += ':';
}

// A setting's value: one number, or the line's fields as an array.
void append_setting(std::string &out, const param_setting &s)
{
    const param_values &v = s.values;
    switch (s.param->kind) {
    case PK_NUMBER: append_json_number(out, v.reals[0]); return;
    case PK_FLAG:
    case PK_CENTER: append_int(out, v.ints[0]); return;
    case PK_FORCE:
        out += '[';
        append_int(out, v.ints[0]);
        out += ',';
        append_json_number(out, v.reals[0]);
        out += ',';
        append_json_number(out, v.reals[1]);
        out += ']';
        return;
    case PK_GRID_SNAP:
        out += '[';
        append_json_number(out, v.reals[0]);
        out += ',';
        append_int(out, v.ints[0]);
        out += ']';
        return;
    case PK_WALLS:
        out += '[';
        for (int k = 0; k < 4; k++) {
            if (k)
                out += ',';
            append_int(out, v.ints[k]);
        }
        out += ']';
        return;
    }
}

}  // namespace

void append_json_string(std::string &out, const char *text, size_t len)
{
    static const char hex[] = "0123456789abcdef";
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    out += '"';
    size_t i = 0;
    while (i < len) {
        unsigned c = p[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            i++;
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            i++;
        } else {
            size_t n = utf8_length(p + i, len - i);
            if (n == 0) {
                // Only one byte is passed over, and the next is tried as a fresh start: 0xe2 0x82
                // before an A gives two replacements and then the A.
                out += "\\ufffd";
                i++;
            } else {
                out.append(text + i, n);
                i += n;
            }
        }
    }
    out += '"';
}

void append_json_number(std::string &out, double v)
{
    // JSON has no spelling for infinities or NaN.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[FORMAT_ROOM];
    char *end = format_shortest(buf, v);
    out.append(buf, end);
}

std::string summary_line(const run_summary &s)
{
    // version opens the object without append_key, which gives every later key its comma.
    std::string out = "{\"version\":" + std::to_string(SUMMARY_VERSION);
    append_key(out, "input");
    append_json_string(out, s.input.data(), s.input.size());
    append_key(out, "task");
    if (s.has_task)
        append_int(out, s.task);
    else
        out += "null";
    append_key(out, "set");
    out += '{';
    bool first = true;
    if (s.settings)
        for (const param_setting &p : *s.settings) {
            // The first setting follows an opening brace, so append_key's fixed comma would not do
            // here.
            if (!first)
                out += ',';
            first = false;
            append_json_string(out, p.word.data(), p.word.size());
            out += ':';
            append_setting(out, p);
        }
    out += '}';
    append_key(out, "steps");
    append_int(out, s.steps);
    const std::pair<const char *, double> numbers[] = {{"time", s.time},   {"dt", s.dt},
                                                       {"K", s.e.kinetic}, {"S", s.e.spring},
                                                       {"G", s.e.gravity}, {"E", s.e.total}};
    for (const auto &[key, v] : numbers) {
        append_key(out, key);
        append_json_number(out, v);
    }
    append_key(out, "removed");
    out += std::to_string(s.removed);
    char hash[STATE_HASH_TEXT_SIZE];
    append_key(out, "hash");
    // The hash goes out as a string, since many JSON readers hold numbers as doubles and would
    // lose bits past the 53rd.
    out += std::string("\"") + format_state_hash(s.hash, hash) + "\"";
    append_key(out, "threads");
    append_int(out, s.threads);
    append_key(out, "wall_time");
    append_json_number(out, s.wall_time);
    out += "}\n";
    return out;
}
