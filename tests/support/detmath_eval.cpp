// Runs the core's elementary functions over a file of arguments, for
// tests/core/detmath_check.py.  Each input line is a function's name and
// one or two arguments as hexadecimal floats ("pow 0x1.8p+1 0x1p-1"); each
// output line is the result as a hexadecimal float.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/detmath.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: detmath_eval ARGUMENTS RESULTS\n");
        return 2;
    }
    std::FILE *in = std::fopen(argv[1], "r");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::FILE *out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    char line[256];
    long number = 0;
    while (std::fgets(line, sizeof line, in)) {
        number++;
        char name[8];
        char a[64], b[64] = "";
        int n = std::sscanf(line, "%7s %63s %63s", name, a, b);
        if (n < 2) {
            std::fprintf(stderr, "%s:%ld: not a case\n", argv[1], number);
            return 1;
        }
        double x = std::strtod(a, nullptr), y = n == 3 ? std::strtod(b, nullptr) : 0.0;
        double r;
        if (!std::strcmp(name, "exp"))
            r = detmath::exp(x);
        else if (!std::strcmp(name, "log"))
            r = detmath::log(x);
        else if (!std::strcmp(name, "pow") && n == 3)
            r = detmath::pow(x, y);
        else if (!std::strcmp(name, "sin"))
            r = detmath::sin(x);
        else if (!std::strcmp(name, "cos"))
            r = detmath::cos(x);
        else {
            std::fprintf(stderr, "%s:%ld: unknown function %s\n", argv[1], number, name);
            return 1;
        }
        std::fprintf(out, "%a\n", r);
    }
    if (std::ferror(in) || std::fclose(out) != 0) {
        std::fprintf(stderr, "detmath_eval: cannot read or write\n");
        return 1;
    }
    std::fclose(in);
    return 0;
}
