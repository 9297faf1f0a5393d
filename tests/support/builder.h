// Building a world's store by hand: masses and springs placed where a test
// wants them, through the store's own create_mass / create_spring, with the
// springs listed by both ends as the editors list them.
//
//   World w;
//   int a = add_mass(w, 100, 100).vel(3, -4).weight(2.0);
//   int b = add_mass(w, 200, 100).fixed();
//   add_spring(w, a, b).k(2.0, 0.5).rest(30.0);
//
// A mass starts live and free at rest with the values below; so does a
// spring.  The data-file writer of the end-to-end tests (qmf.h) starts from
// the same values.
#ifndef QM_TEST_BUILDER_H
#define QM_TEST_BUILDER_H

#include <vector>

struct World;  // core/world.h
struct mass;   // core/mass_table.h

namespace qmtest {

namespace start {
constexpr double weight = 1.0, elastic = 1.0;
constexpr int radius = 3;  // the drawn radius of a unit mass
constexpr double ks = 1.0, kd = 1.0, restlen = 10.0;
}  // namespace start

class mass_maker {
public:
    mass_maker(World &w, double x, double y);
    mass_maker &vel(double vx, double vy);
    mass_maker &weight(double m);
    mass_maker &elastic(double e);
    mass_maker &radius(int r);
    // The drawn radius the program gives the current weight.
    mass_maker &radius_from_weight();
    mass_maker &status(int bits);  // added to S_ALIVE
    mass_maker &fixed();
    operator int() const { return index_; }

private:
    World &w_;
    int index_;
};

class spring_maker {
public:
    spring_maker(World &w, int m1, int m2);
    spring_maker &k(double ks, double kd);
    spring_maker &rest(double restlen);
    spring_maker &status(int bits);  // added to S_ALIVE
    operator int() const { return index_; }

private:
    World &w_;
    int index_;
};

inline mass_maker add_mass(World &w, double x, double y) { return mass_maker(w, x, y); }
inline spring_maker add_spring(World &w, int m1, int m2) { return spring_maker(w, m1, m2); }

// Live objects in the world's store, wherever their slots are.
int live_masses(const World &w);
int live_springs(const World &w);

// Every field of the first n masses (all when n < 0), and the same written
// back: a state to start again from.
std::vector<mass> copy_masses(const World &w, int n = -1);
void put_masses(World &w, const std::vector<mass> &masses);

}  // namespace qmtest

#endif
