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
    char *end = out;
    for (int precision = 1; precision <= 17; precision++) {
        end = format_general_printf(out, v, precision);
        // strtod reads a subnormal with ERANGE, and still as the nearest
        // double: only the value matters here.
        std::string text(out, end);
        double back = std::strtod(text.c_str(), nullptr);
        if (back == v && std::signbit(back) == std::signbit(v))
            break;
    }
    return end;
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
