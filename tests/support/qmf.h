// Reading back the data files that the program wrote.
#ifndef QM_E2E_QMF_H
#define QM_E2E_QMF_H

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct qmf_mass {
    int id;
    double x, y, vx, vy, m, elastic;
};

struct qmf_spring {
    int id, m1, m2;
    double ks, kd, restlen;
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
