// The numbers of the data file as text: to_chars and from_chars where the
// C++ library has them for floating point, snprintf and strtod otherwise.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_format.h"

char *format_general_printf(char *out, double v, int precision)
{
    // snprintf ends with a zero, which the caller's next byte overwrites.
    int n = std::snprintf(out, FORMAT_ROOM, "%.*g", precision, v);
    return out + (n < 0 ? 0 : n < FORMAT_ROOM ? n : FORMAT_ROOM - 1);
}

bool parse_double_strtod(const char *first, const char *last, double &v)
{
    // strtod needs a terminated string, and the file's text need not end
    // with a zero: the number is copied out.
    size_t len = static_cast<size_t>(last - first);
    char small[64];
    std::string big;
    const char *text = small;
    if (len < sizeof small) {
        std::memcpy(small, first, len);
        small[len] = '\0';
    } else {
        big.assign(first, len);
        text = big.c_str();
    }
    int saved = errno;
    errno = 0;
    char *end;
    double r = std::strtod(text, &end);
    bool ok = errno == 0 && end == text + len;
    errno = saved;
    if (ok)
        v = r;
    return ok;
}

char *format_shortest_printf(char *out, double v)
{
    if (!std::isfinite(v))
        return format_general_printf(out, v, 17);
    // The fewest significant digits that read back as v, found in the
    // scientific form, which also gives the decimal exponent.
    char sci[64];
    int digits = 1;
    for (; digits < 17; digits++) {
        std::snprintf(sci, sizeof sci, "%.*e", digits - 1, v);
        // strtod reads a subnormal with ERANGE, and still as the nearest
        // double: only the value matters here.
        double back = std::strtod(sci, nullptr);
        if (back == v && std::signbit(back) == std::signbit(v))
            break;
    }
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, v);
    int exponent = std::atoi(std::strchr(sci, 'e') + 1);
    // Then the shorter of that and the plain form with the same digits, the
    // plain one on a tie, as to_chars chooses.
    size_t sign = std::signbit(v) ? 1 : 0;
    size_t plain = exponent >= digits - 1 ? sign + static_cast<size_t>(exponent) + 1
                   : exponent >= 0
                       ? sign + static_cast<size_t>(digits) + 1
                       : sign + 1 + static_cast<size_t>(-exponent) + static_cast<size_t>(digits);
    size_t scientific = std::strlen(sci);
    if (plain <= scientific && plain <= FORMAT_ROOM) {
        int decimals = exponent >= digits - 1 ? 0 : digits - 1 - exponent;
        int n = std::snprintf(out, FORMAT_ROOM + 1, "%.*f", decimals, v);
        return out + n;
    }
    std::memcpy(out, sci, scientific);
    return out + scientific;
}

#ifdef QM_FP_CHARCONV
// The standard defines to_chars with a precision as printf's conversion in
// the "C" locale.
char *format_general_charconv(char *out, double v, int precision)
{
    return std::to_chars(out, out + FORMAT_ROOM, v, std::chars_format::general, precision).ptr;
}

bool parse_double_charconv(const char *first, const char *last, double &v)
{
    double r;
    auto res = std::from_chars(first, last, r);
    if (res.ec != std::errc() || res.ptr != last)
        return false;
    v = r;
    return true;
}
#endif

char *format_general(char *out, double v, int precision)
{
#ifdef QM_FP_CHARCONV
    return format_general_charconv(out, v, precision);
#else
    return format_general_printf(out, v, precision);
#endif
}

bool parse_double(const char *first, const char *last, double &v)
{
#ifdef QM_FP_CHARCONV
    return parse_double_charconv(first, last, v);
#else
    return parse_double_strtod(first, last, v);
#endif
}

char *format_shortest(char *out, double v)
{
#ifdef QM_FP_CHARCONV
    return std::to_chars(out, out + FORMAT_ROOM, v).ptr;
#else
    return format_shortest_printf(out, v);
#endif
}

char *format_int(char *out, int v) { return std::to_chars(out, out + FORMAT_ROOM, v).ptr; }
