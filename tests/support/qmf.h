// Data files as text: reading back those the program wrote, and writing
// ones for it to load.
#ifndef QM_E2E_QMF_H
#define QM_E2E_QMF_H

#include <map>
#include <string>
#include <vector>

#include "builder.h"

namespace e2e {

// The lines of a mass and a spring; the values a line leaves out are those
// the world builder starts from.
struct qmf_mass {
    int id = 0;
    double x = 0, y = 0, vx = 0, vy = 0;
    double m = qmtest::start::weight, elastic = qmtest::start::elastic;
};

struct qmf_spring {
    int id = 0, m1 = 0, m2 = 0;
    double ks = qmtest::start::ks, kd = qmtest::start::kd, restlen = qmtest::start::restlen;
};

struct qmf_file {
    bool ok = false;                            // "#1.0" header found
    std::map<std::string, std::string> params;  // keyword -> rest of the line
    std::vector<qmf_mass> masses;
    std::vector<qmf_spring> springs;
    const qmf_mass *mass(int id) const;
};

qmf_file parse_qmf(const std::string &text);

// A data file with the given masses and springs and default parameters.
std::string make_qmf(const std::vector<qmf_mass> &masses, const std::vector<qmf_spring> &springs);

}  // namespace e2e

#endif
