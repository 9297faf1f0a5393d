#include "core/typed_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_locale.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The number's text without its blanks around: [*first, *last).
void trim(const char *text, const char **first, const char **last)
{
    const char *b = text, *e = text + std::strlen(text);
    while (b < e && blank(*b))
        b++;
    while (e > b && blank(e[-1]))
        e--;
    *first = b;
    *last = e;
}

// Checks [b, e) against  [+-] digits [point digits] [(e|E) [+-] digits],
// with at least one digit before the exponent, and copies it to out with
// the decimal point written as a full stop.  False when it is no number.
bool normalise(const char *b, const char *e, char *out, size_t size)
{
    if ((size_t)(e - b) + 1 > size)
        return false;
    bool has_stop = std::memchr(b, '.', (size_t)(e - b)) != nullptr;
    const char point = has_stop ? '.' : ',';
    const char *p = b;
    char *o = out;
    if (p < e && (*p == '+' || *p == '-'))
        *o++ = *p++;
    int digits = 0;
    while (p < e && digit(*p))
        *o++ = *p++, digits++;
    if (p < e && *p == point) {
        *o++ = '.';
        p++;
        while (p < e && digit(*p))
            *o++ = *p++, digits++;
    }
    if (digits == 0)
        return false;
    if (p < e && (*p == 'e' || *p == 'E')) {
        *o++ = *p++;
        if (p < e && (*p == '+' || *p == '-'))
            *o++ = *p++;
        int exp_digits = 0;
        while (p < e && digit(*p))
            *o++ = *p++, exp_digits++;
        if (exp_digits == 0)
            return false;
    }
    *o = '\0';
    return p == e;
}

// Room for a typed number; a longer text is refused as no number.
enum { NUMBER_ROOM = 256 };

}  // namespace

bool typed_char(int c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 'e' ||
           c == 'E';
}

typed_value read_typed_value(const char *text, double min, double max)
{
    const char *b, *e;
    trim(text, &b, &e);
    if (b == e)
        return {TYPED_EMPTY, 0.0};
    char number[NUMBER_ROOM];
    if (!normalise(b, e, number, sizeof number))
        return {TYPED_NOT_NUMBER, 0.0};
    double v;
    {
        // Out of range strtod gives an infinity or a (signed) zero or
        // subnormal, which is what the text means to a slider.
        c_locale_scope c_numbers;
        v = std::strtod(number, nullptr);
    }
    if (min > v)
        return {TYPED_BELOW, min};
    if (max < v)
        return {TYPED_ABOVE, max};
    return {TYPED_NUMBER, v};
}

const char *typed_value_message(char *out, size_t size, const typed_value &r, const char *label,
                                const char *text, const char *format, double min, double max)
{
    if (size == 0)
        return out;
    out[0] = '\0';
    const char *b, *e;
    trim(text, &b, &e);
    int n = (int)(e - b);
    if (r.kind == TYPED_NOT_NUMBER) {
        std::snprintf(out, size, "%s: %.*s is not a number", label, n, b);
        return out;
    }
    if (r.kind != TYPED_ABOVE && r.kind != TYPED_BELOW)
        return out;
    char limit[64];
    {
        c_locale_scope c_numbers;
        std::snprintf(limit, sizeof limit, format, r.kind == TYPED_ABOVE ? max : min);
    }
    const char *l = limit;
    while (blank(*l))
        l++;
    if (r.kind == TYPED_ABOVE)
        std::snprintf(out, size, "%s: %.*s is above the maximum %s; set to the maximum", label, n,
                      b, l);
    else
        std::snprintf(out, size, "%s: %.*s is below the minimum %s; set to the minimum", label, n,
                      b, l);
    return out;
}
