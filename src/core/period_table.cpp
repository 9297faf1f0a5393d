/*
 * Builds the CSV in one string, header first and then a line per row, with each double passing
 * through the same formatting helper.
 */
#include "core/period_table.h"

#include "core/file_format.h"
#include "core/file_locale.h"

namespace {

void number(std::string &out, double v)
{
    char buf[FORMAT_ROOM];
    char *end = format_shortest(buf, v);
    out.append(buf, end);
}

}  // namespace

std::string period_table_csv(const std::vector<period_row> &rows)
{
    // Lives until the return, so it spans every number formatted below.
    c_locale_scope c_locale;
    std::string out = "mass,spring_constants,period,period_squared,spread,periods\n";
    for (const period_row &r : rows) {
        number(out, r.mass);
        out += ',';
        for (size_t i = 0; i < r.ks.size(); i++) {
            // A row without springs leaves this field empty, but both commas stay.
            if (i > 0)
                out += ' ';
            number(out, r.ks[i]);
        }
        out += ',';
        number(out, r.period);
        out += ',';
        number(out, r.period_squared());
        out += ',';
        number(out, r.spread);
        out += ',';
        out += std::to_string(r.count);
        out += '\n';
    }
    return out;
}
