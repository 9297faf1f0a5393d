// A fixed-step run pinned bit for bit.  The reference below is the
// straightforward reading of the force and step rules: one loop per force,
// one spring at a time, one pass per Runge-Kutta stage.  The program's
// optimised step must follow the same trajectory to the last bit at every
// vector width, and the trajectory's hash is pinned.  Gravity points
// straight down and the exponents are 0 and 1, so no result depends on how a
// maths library rounds sin, cos or pow.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "phys_helpers.h"
#include "reference_accel.h"

using namespace phys_test;

namespace {

const double CONTACT_TOL = 0.5;

inline bool is_free(const mass &m)
{
    return (m.status & (S_ALIVE | S_FIXED)) == S_ALIVE;
}

static void ref_runge_kutta(double dt)
{
    reference_accumulate_accel();
    for (int i = 0; i < num_mass; i++) {
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        m.old_x = m.x;
        m.old_y = m.y;
        m.old_vx = m.vx;
        m.old_vy = m.vy;
        m.k1[0] = m.vx * dt;
        m.k1[1] = m.vy * dt;
        m.k1[2] = m.ax * dt;
        m.k1[3] = m.ay * dt;
        m.x = m.old_x + m.k1[0] / 2;
        m.y = m.old_y + m.k1[1] / 2;
        m.vx = m.old_vx + m.k1[2] / 2;
        m.vy = m.old_vy + m.k1[3] / 2;
    }

    reference_accumulate_accel();
    for (int i = 0; i < num_mass; i++) {
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        m.k2[0] = m.vx * dt;
        m.k2[1] = m.vy * dt;
        m.k2[2] = m.ax * dt;
        m.k2[3] = m.ay * dt;
        m.x = m.old_x + m.k2[0] / 2;
        m.y = m.old_y + m.k2[1] / 2;
        m.vx = m.old_vx + m.k2[2] / 2;
        m.vy = m.old_vy + m.k2[3] / 2;
    }

    reference_accumulate_accel();
    for (int i = 0; i < num_mass; i++) {
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        m.k3[0] = m.vx * dt;
        m.k3[1] = m.vy * dt;
        m.k3[2] = m.ax * dt;
        m.k3[3] = m.ay * dt;
        m.x = m.old_x + m.k3[0];
        m.y = m.old_y + m.k3[1];
        m.vx = m.old_vx + m.k3[2];
        m.vy = m.old_vy + m.k3[3];
    }

    reference_accumulate_accel();
    for (int i = 0; i < num_mass; i++) {
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        m.k4[0] = m.vx * dt;
        m.k4[1] = m.vy * dt;
        m.k4[2] = m.ax * dt;
        m.k4[3] = m.ay * dt;
        // Classic weights 1/6, 1/3, 1/3, 1/6, written as halves over three.
        double rx = m.old_x + (m.k1[0] / 2 + m.k2[0] + m.k3[0] + m.k4[0] / 2) / 3;
        double ry = m.old_y + (m.k1[1] / 2 + m.k2[1] + m.k3[1] + m.k4[1] / 2) / 3;
        double rvx = m.old_vx + (m.k1[2] / 2 + m.k2[2] + m.k3[2] + m.k4[2] / 2) / 3;
        double rvy = m.old_vy + (m.k1[3] / 2 + m.k2[3] + m.k3[3] + m.k4[3] / 2) / 3;
        m.x = rx;
        m.y = ry;
        m.vx = rvx;
        m.vy = rvy;
    }
}

static inline void bounce(mass &m, double &vn, double &vt, double sign)
{
    if (sign > 0 ? vn < 0.0 : vn > 0.0) {
        vn = -vn * m.elastic;
        vt = vt * m.elastic;
        if (sign > 0) {
            if (vn > 0.0) {
                vn = vn - mst.cur_stick / m.mass_val;
                if (vn < 0.0)
                    m.vx = m.vy = 0.0;
            }
        } else {
            if (vn < 0.0) {
                vn = vn + mst.cur_stick / m.mass_val;
                if (vn > 0.0)
                    m.vx = m.vy = 0.0;
            }
        }
    }
}

static void ref_animate()
{
    for (int i = 0; i < num_mass; i++) {
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        m.frame_x = m.x;
        m.frame_y = m.y;
        m.frame_vx = m.vx;
        m.frame_vy = m.vy;
    }

    ref_runge_kutta(mst.cur_dt);

    const double thr = mst.cur_dt * mst.cur_stick;
    for (int i = 0; i < num_mass; i++) {
        mass &m = masses[i];
        if (!is_free(m))
            continue;
        if (!std::isfinite(m.ax) || !std::isfinite(m.ay) || !std::isfinite(m.x) ||
            !std::isfinite(m.y)) {
            delete_mass(i);
            continue;
        }

        if (m.frame_vx == 0.0 && m.frame_vy == 0.0) {
            double vn = 0.0;
            bool touching = true;
            if (mst.w_left && std::fabs(m.frame_x - m.radius) < CONTACT_TOL)
                vn = m.vx;
            else if (mst.w_right && std::fabs(m.frame_x - (draw_wid - m.radius)) < CONTACT_TOL)
                vn = m.vx;
            else if (mst.w_bottom && std::fabs(m.frame_y - m.radius) < CONTACT_TOL)
                vn = m.vy;
            else if (mst.w_top && std::fabs(m.frame_y - (draw_ht - m.radius)) < CONTACT_TOL)
                vn = m.vy;
            else
                touching = false;
            if (touching && std::fabs(vn) < thr / m.mass_val) {
                m.vx = m.vy = 0.0;
                m.x = m.frame_x;
                m.y = m.frame_y;
                continue;
            }
        }

        if (mst.w_left && m.x < m.radius && m.radius <= m.frame_x) {
            m.x = m.radius;
            bounce(m, m.vx, m.vy, 1.0);
        } else if (mst.w_right && m.frame_x <= draw_wid - m.radius && draw_wid - m.radius < m.x) {
            m.x = draw_wid - m.radius;
            bounce(m, m.vx, m.vy, -1.0);
        }
        if (mst.w_bottom && m.y < m.radius && m.radius <= m.frame_y) {
            m.y = m.radius;
            bounce(m, m.vy, m.vx, 1.0);
        } else if (mst.w_top && m.frame_y <= draw_ht - m.radius && draw_ht - m.radius < m.y) {
            m.y = draw_ht - m.radius;
            bounce(m, m.vy, m.vx, -1.0);
        }
    }

}

// --- the scenes ---------------------------------------------------------

// A stressed 9×9 net with every kind of record the step meets: masses that
// are powers of two and masses that are not, damped and undamped springs, a
// fixed mass, a dead spring, coincident ends, a spring listed backwards, the
// rubber band, a moving centre mass, masses thrown at each wall.
void build_scene(bool centre_of_mass)
{
    fresh_world();
    draw_wid = 400;
    draw_ht = 300;
    const double values[] = {1.0, 1.5, 2.0, 0.75, 4.0, 3.0, 0.5};
    const int n = 9;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            int i = r * n + c;
            add_mass(80 + 24 * c + (i * 7 % 5) * 0.3, 60 + 22 * r + (i * 3 % 7) * 0.25)
                .vel((i % 3) - 1.0, (i % 4) * 0.5)
                .weight(values[i % 7])
                .radius(2 + i % 3)
                .elastic(0.5 + (i % 5) * 0.125);
        }
    auto at = [&](int r, int c) { return 1 + r * n + c; };
    int count = 0;
    auto link = [&](int a, int b) {
        double dx = masses[a].x - masses[b].x, dy = masses[a].y - masses[b].y;
        const double kd[] = {0.0, 1.3, 0.35};
        add_spring(a, b)
            .k(count % 2 ? 3.5 : 10.0, kd[count % 3])
            .rest(0.9 * std::sqrt(dx * dx + dy * dy));
        count++;
    };
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            if (c + 1 < n)
                link(at(r, c), at(r, c + 1));
            if (r + 1 < n)
                link(at(r, c), at(r + 1, c));
            if (r + 1 < n && c + 1 < n)
                link(at(r + 1, c + 1), at(r, c));  // backwards
            if (r + 1 < n && c > 0)
                link(at(r, c), at(r + 1, c - 1));
        }
    masses[at(0, 4)].status |= S_FIXED;
    delete_spring(5);

    int twin_a = add_mass(200, 250);
    int twin_b = add_mass(200, 250).weight(2.0);
    add_spring(twin_a, twin_b).k(5.0, 1.0).rest(10.0);
    add_spring(twin_b, at(8, 4)).k(2.0, 0.5).rest(30.0);

    // Thrown at the walls, and one resting on the floor.
    add_mass(5.5, 150).vel(-40, 0).elastic(0.8);
    add_mass(394, 150).vel(35, 3).weight(1.5);
    add_mass(100, 4).vel(0, -30).weight(2.0).elastic(0.6);
    add_mass(300, 296).vel(2, 30).elastic(0.0);
    add_mass(250, 3);

    attach_fake_spring(at(8, 8));
    move_fake_mass(380, 290);

    force_on(FR_GRAV, 10.0, 0.0);
    if (centre_of_mass)
        force_on(FR_CMASS, 0.5, 0.2);
    force_on(FR_CENTER, 2.0, 1.0);
    force_on(FR_WALL, 50.0, 1.0);
    mst.center_id = at(4, 4);
    mst.cur_visc = 0.05;
    mst.cur_stick = 0.3;
    mst.cur_dt = 0.02;
    mst.adaptive_step = 0;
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

void hash_state(fnv &f)
{
    for (int i = 0; i < num_mass; i++) {
        const mass &m = masses[i];
        f.add(&m.x, sizeof m.x);
        f.add(&m.y, sizeof m.y);
        f.add(&m.vx, sizeof m.vx);
        f.add(&m.vy, sizeof m.vy);
        f.add(&m.status, sizeof m.status);
    }
}

const int STEPS = 400;

std::vector<uint64_t> reference_run(bool centre_of_mass)
{
    build_scene(centre_of_mass);
    std::vector<uint64_t> out;
    fnv f;
    for (int s = 0; s < STEPS; s++) {
        ref_animate();
        hash_state(f);
        out.push_back(f.h);
    }
    return out;
}

std::vector<uint64_t> program_run(bool centre_of_mass)
{
    build_scene(centre_of_mass);
    std::vector<uint64_t> out;
    fnv f;
    for (int s = 0; s < STEPS; s++) {
        animate_obj();
        hash_state(f);
        out.push_back(f.h);
    }
    return out;
}

class Trajectory : public World {
protected:
    void TearDown() override
    {
        phys_set_vector_width(0);
        World::TearDown();
    }
};

TEST_F(Trajectory, FixedStepsMatchTheReferenceAtEveryWidth)
{
    struct Case {
        bool centre_of_mass;
        uint64_t pinned;
    } cases[] = {
        {true, 0xab2ffcddd25595d1ULL},
        {false, 0x7accfac0240b0bf6ULL},
    };
    for (const Case &c : cases) {
        std::vector<uint64_t> ref = reference_run(c.centre_of_mass);
        EXPECT_EQ(ref.back(), c.pinned) << std::hex << "reference hash 0x" << ref.back();
        int masses_left = 0;
        for (int i = 0; i < num_mass; i++)
            masses_left += (masses[i].status & S_ALIVE) != 0;
        for (int lanes : {1, 2, 4}) {
            if (phys_set_vector_width(lanes) != lanes)
                continue;
            std::vector<uint64_t> got = program_run(c.centre_of_mass);
            int first = -1;
            for (int s = 0; s < STEPS && first < 0; s++)
                if (got[s] != ref[s])
                    first = s;
            EXPECT_EQ(first, -1) << "lanes " << lanes << " centre of mass " << c.centre_of_mass
                                 << ": first differing step";
        }
        EXPECT_GT(masses_left, 80);
    }
}

TEST_F(Trajectory, OneEvaluationMatchesTheReferenceWithAnyGravityDirection)
{
    for (int lanes : {1, 2, 4}) {
        if (phys_set_vector_width(lanes) != lanes)
            continue;
        for (double dir : {0.0, 30.0, -135.0}) {
            build_scene(true);
            mst.cur_misc_val[FR_GRAV] = dir;
            reference_accumulate_accel();
            std::vector<double> ref;
            for (int i = 0; i < num_mass; i++) {
                ref.push_back(masses[i].ax);
                ref.push_back(masses[i].ay);
            }
            build_scene(true);
            mst.cur_misc_val[FR_GRAV] = dir;
            accumulate_accel();
            for (int i = 0; i < num_mass; i++) {
                if (!is_free(masses[i]))
                    continue;
                EXPECT_EQ(std::memcmp(&masses[i].ax, &ref[2 * i], sizeof(double)), 0)
                    << "mass " << i << " lanes " << lanes << " dir " << dir;
                EXPECT_EQ(std::memcmp(&masses[i].ay, &ref[2 * i + 1], sizeof(double)), 0)
                    << "mass " << i << " lanes " << lanes << " dir " << dir;
            }
        }
    }
}

}  // namespace
