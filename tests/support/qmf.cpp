/*
 * Turns data file text into records and back, one keyword line at a time. The parser sorts mass
 * and spring lines into vectors and keeps other keywords as raw text in a map, where a repeated
 * key keeps its last value. The writer puts a fixed parameter block ahead of the masses and
 * springs it is given.
 */
#include "qmf.h"

#include <cstdio>
#include <sstream>

namespace e2e {

const qmf_mass *qmf_file::mass(int id) const
{
    // The first match wins if an id is repeated. The pointer refers into masses, so growing that
    // vector can invalidate it.
    for (const auto &m : masses)
        if (m.id == id)
            return &m;
    return nullptr;
}

qmf_file parse_qmf(const std::string &text)
{
    qmf_file f;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            // A wrong header only leaves ok false; the remaining lines are still parsed.
            f.ok = line.compare(0, 4, "#1.0") == 0;
            first = false;
            continue;
        }
        if (line.size() < 4)
            continue;
        std::string word = line.substr(0, 4);
        std::string rest = line.size() > 5 ? line.substr(5) : "";
        if (word == "mass") {
            qmf_mass m{};
            if (sscanf(rest.c_str(), "%d %lf %lf %lf %lf %lf %lf", &m.id, &m.x, &m.y, &m.vx, &m.vy,
                       &m.m, &m.elastic) == 7)
                f.masses.push_back(m);
        } else if (word == "spng") {
            qmf_spring s{};
            if (sscanf(rest.c_str(), "%d %d %d %lf %lf %lf", &s.id, &s.m1, &s.m2, &s.ks, &s.kd,
                       &s.restlen) == 6)
                f.springs.push_back(s);
        } else if (word == "frce") {
            // The force number joins the key so that the frce lines stay apart: "frce 0 0 10 0" is
            // stored as "frce 0" with the value "0 10 0".
            f.params[word + " " + rest.substr(0, 1)] = rest.size() > 2 ? rest.substr(2) : "";
        } else {
            f.params[word] = rest;
        }
    }
    return f;
}

std::string make_qmf(const std::vector<qmf_mass> &masses, const std::vector<qmf_spring> &springs)
{
    std::ostringstream out;
    out << "#1.0 *** Quivermesh data file\n"
           "cmas 1\nelas 1\nkspr 1\nkdmp 1\nfixm 0\nshws 1\ncent -1\n"
           "frce 0 0 10 0\nfrce 1 0 5 2\nfrce 2 0 10 0\nfrce 3 0 10000 1\n"
           "visc 0\nstck 0\nstep 0.025\nprec 1\nadpt 0\ngsnp 20 0\nwall 1 1 1 1\n";
    char buf[256];
    for (const auto &m : masses) {
        // Eighteen digits bring a position back exactly; velocities and the remaining values may
        // be rounded.
        snprintf(buf, sizeof buf, "mass %d %.18g %.18g %.12g %.12g %.8g %.8g\n", m.id, m.x, m.y,
                 m.vx, m.vy, m.m, m.elastic);
        out << buf;
    }
    for (const auto &s : springs) {
        snprintf(buf, sizeof buf, "spng %d %d %d %.8g %.8g %.18g\n", s.id, s.m1, s.m2, s.ks, s.kd,
                 s.restlen);
        out << buf;
    }
    return out.str();
}

}  // namespace e2e
