// Runs pinned bit for bit.  The reference (tests/support/reference_phys.cpp)
// is the straightforward reading of the force and step rules: one loop per
// force, one spring at a time, one pass per Runge-Kutta stage.  The
// program's optimised step must follow the same trajectory to the last bit
// with every spring kernel, and the fixed-step trajectory's hash is pinned.
// Gravity points straight down and the exponents are 0 and 1, so no result
// depends on how a maths library rounds sin, cos or pow.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "grid_links.h"
#include "phys_helpers.h"
#include "reference_phys.h"

using namespace phys_test;

namespace {

inline bool is_free(const_mass_ref m) { return (m.status & (S_ALIVE | S_FIXED)) == S_ALIVE; }

// --- the scenes ---------------------------------------------------------

// A stressed 9×9 net with every kind of record the step meets: masses that
// are powers of two and masses that are not, damped and undamped springs, a
// fixed mass, a dead spring, coincident ends, a spring listed backwards, the
// rubber band, a moving centre mass, masses thrown at each wall.
void build_scene(World &w, bool centre_of_mass, bool shuffled = false)
{
    w.draw_wid = 400;
    w.draw_ht = 300;
    const double values[] = {1.0, 1.5, 2.0, 0.75, 4.0, 3.0, 0.5};
    const int n = 9;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            int i = r * n + c;
            add_mass(w, 80 + 24 * c + (i * 7 % 5) * 0.3, 60 + 22 * r + (i * 3 % 7) * 0.25)
                .vel((i % 3) - 1.0, (i % 4) * 0.5)
                .weight(values[i % 7])
                .radius(2 + i % 3)
                .elastic(0.5 + (i % 5) * 0.125);
        }
    auto at = [&](int r, int c) { return 1 + r * n + c; };
    int count = 0;
    std::vector<std::pair<int, int>> links;
    grid_links(n, [&](int from, int to) { links.emplace_back(from, to); });
    if (shuffled) {
        // A seeded shuffle (a linear congruential generator, so that the
        // order is the same everywhere): no mass's springs are together.
        uint64_t state = 12345;
        for (size_t i = links.size() - 1; i > 0; i--) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            std::swap(links[i], links[(state >> 33) % (i + 1)]);
        }
    }
    for (const auto &link : links) {
        const int from = link.first, to = link.second;
        int a = 1 + from, b = 1 + to;
        if (to == from + n + 1)
            std::swap(a, b);  // the first diagonal listed backwards
        double dx = w.masses[a].x - w.masses[b].x, dy = w.masses[a].y - w.masses[b].y;
        const double kd[] = {0.0, 1.3, 0.35};
        add_spring(w, a, b)
            .k(count % 2 ? 3.5 : 10.0, kd[count % 3])
            .rest(0.9 * std::sqrt(dx * dx + dy * dy));
        count++;
    }
    w.masses[at(0, 4)].status |= S_FIXED;
    delete_spring(w, 5);

    int twin_a = add_mass(w, 200, 250);
    int twin_b = add_mass(w, 200, 250).weight(2.0);
    add_spring(w, twin_a, twin_b).k(5.0, 1.0).rest(10.0);
    add_spring(w, twin_b, at(8, 4)).k(2.0, 0.5).rest(30.0);

    // Thrown at the walls, and one resting on the floor.
    add_mass(w, 5.5, 150).vel(-40, 0).elastic(0.8);
    add_mass(w, 394, 150).vel(35, 3).weight(1.5);
    add_mass(w, 100, 4).vel(0, -30).weight(2.0).elastic(0.6);
    add_mass(w, 300, 296).vel(2, 30).elastic(0.0);
    add_mass(w, 250, 3);

    attach_band_spring(w, at(8, 8));
    move_band_mass(w, 380, 290);

    force_on(w, FR_GRAV, 10.0, 0.0);
    if (centre_of_mass)
        force_on(w, FR_CMASS, 0.5, 0.2);
    force_on(w, FR_CENTER, 2.0, 1.0);
    force_on(w, FR_WALL, 50.0, 1.0);
    w.params.center_id = at(4, 4);
    w.params.cur_visc = 0.05;
    w.params.cur_stick = 0.3;
    w.params.cur_dt = 0.02;
    w.params.adaptive_step = 0;
}

// FNV-1a over the bits of every mass's state and status.
struct fnv {
    uint64_t h = 0xcbf29ce484222325ULL;
    void add(const void *p, size_t n)
    {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; i++) {
            h ^= b[i];
            h *= 0x100000001b3ULL;
        }
    }
};

void hash_state(const World &w, fnv &f)
{
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i];
        f.add(&m.x, sizeof m.x);
        f.add(&m.y, sizeof m.y);
        f.add(&m.vx, sizeof m.vx);
        f.add(&m.vy, sizeof m.vy);
        f.add(&m.status, sizeof m.status);
    }
}

const int STEPS = 400;

const spring_kernel KERNELS[] = {spring_kernel::scalar, spring_kernel::sse2, spring_kernel::avx2,
                                 spring_kernel::avx2x4};

// The hash after each of `steps` calls of step on the scene build makes in
// w, a new world.
template <class Build>
std::vector<uint64_t> run_scene(World &w, Build build, bool (*step)(World &), int steps)
{
    build(w);
    std::vector<uint64_t> out;
    fnv f;
    for (int s = 0; s < steps; s++) {
        step(w);
        hash_state(w, f);
        out.push_back(f.h);
    }
    return out;
}

std::vector<uint64_t> reference_run(World &w, bool centre_of_mass)
{
    return run_scene(
        w, [&](World &world) { build_scene(world, centre_of_mass); }, reference_animate_obj, STEPS);
}

std::vector<uint64_t> program_run(World &w, bool centre_of_mass)
{
    return run_scene(
        w, [&](World &world) { build_scene(world, centre_of_mass); }, animate_obj, STEPS);
}

int first_difference(const std::vector<uint64_t> &got, const std::vector<uint64_t> &ref)
{
    for (size_t s = 0; s < got.size() && s < ref.size(); s++)
        if (got[s] != ref[s])
            return (int)s;
    return got.size() == ref.size() ? -1 : (int)std::min(got.size(), ref.size());
}

// A chain of 1500 masses along the floor, its springs in order, then
// springs from the chain's start to its far end: a spring table of more
// than one chunk whose later chunks name the lowest masses again, so no
// mass may be finished before the whole table has added its terms.
void build_long_table(World &w, bool adaptive)
{
    w.draw_wid = 1600;
    w.draw_ht = 400;
    const int n = 1500;
    for (int i = 0; i < n; i++)
        add_mass(w, 50 + i, 4 + (i % 7) * 0.5)
            .vel((i % 5) - 2.0, (i % 3) - 1.0)
            .radius(3)
            .weight(i % 4 ? 1.0 : 1.5);
    for (int i = 0; i + 1 < n; i++)
        add_spring(w, i + 1, i + 2).k(20.0, 0.4).rest(1.1);
    for (int i = 0; i < 300; i++)
        add_spring(w, 1 + i, 1 + n - 1 - i).k(0.01, 0.0).rest(1000.0 - i);
    force_on(w, FR_GRAV, 10.0, 0.0);
    force_on(w, FR_WALL, 20.0, 1.0);
    w.params.cur_stick = 0.2;
    w.params.cur_dt = 0.01;
    w.params.adaptive_step = adaptive;
    w.params.cur_prec = 0.5;
}

// Every run steps a world of its own; the fixture puts the kernel and the
// threads back.
class Trajectory : public ::testing::Test {
protected:
    void TearDown() override
    {
        phys_set_spring_kernel(spring_kernel::best);
        phys_set_threads(0);
        phys_set_items_per_thread(-1);
    }
};

// Thread counts the step is shared among; the scenes are small, so every
// step is given the count set, whatever its size.
const int THREADS[] = {1, 2, 3, 8, 16};

TEST_F(Trajectory, FixedStepsMatchTheReferenceWithEveryKernel)
{
    struct Case {
        bool centre_of_mass;
        uint64_t pinned;
    } cases[] = {
        {true, 0xab2ffcddd25595d1ULL},
        {false, 0x7accfac0240b0bf6ULL},
    };
    for (const Case &c : cases) {
        World ref_world;
        std::vector<uint64_t> ref = reference_run(ref_world, c.centre_of_mass);
        EXPECT_EQ(ref.back(), c.pinned) << std::hex << "reference hash 0x" << ref.back();
        int masses_left = 0;
        for (int i = 0; i < ref_world.num_mass; i++)
            masses_left += (ref_world.masses[i].status & S_ALIVE) != 0;
        for (spring_kernel k : KERNELS) {
            if (phys_set_spring_kernel(k) != k)
                continue;
            World w;
            std::vector<uint64_t> got = program_run(w, c.centre_of_mass);
            int first = -1;
            for (int s = 0; s < STEPS && first < 0; s++)
                if (got[s] != ref[s])
                    first = s;
            EXPECT_EQ(first, -1) << spring_kernel_name(k) << " centre of mass " << c.centre_of_mass
                                 << ": first differing step";
        }
        EXPECT_GT(masses_left, 80);
    }
}

// Step doubling with rejections: a precision the scene cannot meet at the
// start, then steps that grow again.
TEST_F(Trajectory, AdaptiveStepsMatchTheReferenceWithEveryKernel)
{
    const int ADAPTIVE_STEPS = 60;
    double shortest = 1.0;
    auto run = [&](bool (*step)(World &)) {
        World w;
        build_scene(w, true);
        w.params.adaptive_step = 1;
        w.params.cur_prec = 0.05;
        w.params.cur_dt = 0.2;
        std::vector<uint64_t> out;
        fnv f;
        for (int s = 0; s < ADAPTIVE_STEPS; s++) {
            step(w);
            hash_state(w, f);
            f.add(&w.params.cur_dt, sizeof w.params.cur_dt);
            out.push_back(f.h);
            if (w.params.cur_dt < shortest)
                shortest = w.params.cur_dt;
        }
        return out;
    };
    std::vector<uint64_t> ref = run(reference_animate_obj);
    // The scene did make the step reject and shrink.
    EXPECT_LT(shortest, 0.05);
    for (spring_kernel k : KERNELS) {
        if (phys_set_spring_kernel(k) != k)
            continue;
        std::vector<uint64_t> got = run(animate_obj);
        int first = -1;
        for (int s = 0; s < ADAPTIVE_STEPS && first < 0; s++)
            if (got[s] != ref[s])
                first = s;
        EXPECT_EQ(first, -1) << spring_kernel_name(k) << ": first differing step";
    }
}

TEST_F(Trajectory, OneEvaluationMatchesTheReferenceWithAnyGravityDirection)
{
    for (spring_kernel k : KERNELS) {
        if (phys_set_spring_kernel(k) != k)
            continue;
        for (double dir : {0.0, 30.0, -135.0}) {
            World ref_world;
            build_scene(ref_world, true);
            ref_world.params.cur_misc_val[FR_GRAV] = dir;
            reference_accumulate_accel(ref_world);
            std::vector<double> ref;
            for (int i = 0; i < ref_world.num_mass; i++) {
                ref.push_back(ref_world.masses[i].ax);
                ref.push_back(ref_world.masses[i].ay);
            }
            World w;
            build_scene(w, true);
            w.params.cur_misc_val[FR_GRAV] = dir;
            accumulate_accel(w);
            for (int i = 0; i < w.num_mass; i++) {
                if (!is_free(w.masses[i]))
                    continue;
                EXPECT_EQ(std::memcmp(&w.masses[i].ax, &ref[2 * i], sizeof(double)), 0)
                    << "mass " << i << " " << spring_kernel_name(k) << " dir " << dir;
                EXPECT_EQ(std::memcmp(&w.masses[i].ay, &ref[2 * i + 1], sizeof(double)), 0)
                    << "mass " << i << " " << spring_kernel_name(k) << " dir " << dir;
            }
        }
    }
}

// The step's last pass over the masses runs while the springs still add
// their terms; a table that comes back to low masses after a whole chunk
// keeps those masses open to the end.
TEST_F(Trajectory, LongSpringTablesThatReturnToLowMassesMatchTheReference)
{
    for (bool adaptive : {false, true}) {
        const int steps = adaptive ? 8 : 40;
        auto build = [&](World &world) { build_long_table(world, adaptive); };
        World ref_world;
        std::vector<uint64_t> ref = run_scene(ref_world, build, reference_animate_obj, steps);
        ASSERT_GT(ref_world.num_spring, 1024 + 300);
        for (spring_kernel k : KERNELS) {
            if (phys_set_spring_kernel(k) != k)
                continue;
            World w;
            std::vector<uint64_t> got = run_scene(w, build, animate_obj, steps);
            EXPECT_EQ(first_difference(got, ref), -1)
                << spring_kernel_name(k) << (adaptive ? " adaptive" : " fixed")
                << ": first differing step";
        }
    }
}

// The same trajectories, to the bit, whatever the number of threads, and with
// the spring table in any order (the reference takes the springs in the
// table's order too, so the order changes the trajectory but not the match).
TEST_F(Trajectory, EveryThreadCountMatchesTheReference)
{
    phys_set_items_per_thread(0);
    for (bool shuffled : {false, true}) {
        for (bool adaptive : {false, true}) {
            const int steps = adaptive ? 40 : 200;
            auto build = [&](World &world) {
                build_scene(world, true, shuffled);
                if (adaptive) {
                    world.params.adaptive_step = 1;
                    world.params.cur_prec = 0.05;
                    world.params.cur_dt = 0.2;
                }
            };
            World ref_world;
            std::vector<uint64_t> ref = run_scene(ref_world, build, reference_animate_obj, steps);
            for (spring_kernel k : KERNELS) {
                if (phys_set_spring_kernel(k) != k)
                    continue;
                for (int t : THREADS) {
                    phys_set_threads(t);
                    World w;
                    std::vector<uint64_t> got = run_scene(w, build, animate_obj, steps);
                    EXPECT_EQ(first_difference(got, ref), -1)
                        << t << " threads, " << spring_kernel_name(k)
                        << (shuffled ? ", shuffled" : ", grid order")
                        << (adaptive ? ", adaptive" : ", fixed") << ": first differing step";
                }
            }
        }
    }
    // The long table as well, where a thread's share of the masses meets
    // springs from every other share.
    for (int t : THREADS) {
        phys_set_threads(t);
        auto build = [](World &world) { build_long_table(world, false); };
        World ref_world, w;
        std::vector<uint64_t> ref = run_scene(ref_world, build, reference_animate_obj, 20);
        std::vector<uint64_t> got = run_scene(w, build, animate_obj, 20);
        EXPECT_EQ(first_difference(got, ref), -1) << t << " threads, long table";
    }
}

// The pinned hash itself at every thread count.
TEST_F(Trajectory, ThePinnedFixedStepHashHoldsAtEveryThreadCount)
{
    phys_set_items_per_thread(0);
    for (int t : THREADS) {
        phys_set_threads(t);
        World with_centre_of_mass, without;
        EXPECT_EQ(program_run(with_centre_of_mass, true).back(), 0xab2ffcddd25595d1ULL)
            << t << " threads";
        EXPECT_EQ(program_run(without, false).back(), 0x7accfac0240b0bf6ULL) << t << " threads";
    }
}

// The choice of kernel itself: best and an explicit choice both end on a
// kernel that runs, and the plain one is always there.
// A step made to test leaves the third stage's trial state in the records,
// as the reference does, and keeps its result apart.
TEST_F(Trajectory, AStepMadeToTestLeavesTheReferencesThirdStage)
{
    World ref_world, w;
    build_scene(ref_world, true);
    build_scene(w, true);
    reference_runge_kutta(ref_world, 0.02, true);
    runge_kutta(w, 0.02, true);
    ASSERT_EQ(w.num_mass, ref_world.num_mass);
    int compared = 0;
    for (int i = 0; i < w.num_mass; i++) {
        const_mass_ref m = w.masses[i], r = ref_world.masses[i];
        EXPECT_TRUE(m.x == r.x && m.y == r.y && m.vx == r.vx && m.vy == r.vy) << "mass " << i;
        double t[4];
        if (runge_kutta_test_result(w, i, t))
            compared++;
    }
    EXPECT_GT(compared, 80);
}

TEST_F(Trajectory, TheKernelChosenIsOneTheProcessorRuns)
{
    const spring_kernel fastest = phys_set_spring_kernel(spring_kernel::best);
    EXPECT_NE(fastest, spring_kernel::best);
    EXPECT_EQ(phys_spring_kernel(), fastest);
    EXPECT_EQ(phys_set_spring_kernel(spring_kernel::scalar), spring_kernel::scalar);
    EXPECT_EQ(phys_spring_kernel(), spring_kernel::scalar);
    for (spring_kernel k : KERNELS) {
        spring_kernel got = phys_set_spring_kernel(k);
        EXPECT_TRUE(got == k || got == fastest) << spring_kernel_name(k);
        EXPECT_STRNE(spring_kernel_name(k), "best");
    }
}

}  // namespace
