#!/usr/bin/env python3
"""Writes the scene table that every target must run to the same bits.

    tests/scenes/make_scenes.py [FOLDER]     (default: the folder of this script)

Each scene exercises the functions whose last bits a C library may round in
its own way: gravity at a tilted direction (sine and cosine), centre
attraction and wall repulsion with exponents other than 0 and 1 (pow), the
adaptive step (its growth and shrink are exp and log), and masses whose drawn
radius is a logarithm of a value that is not a power of two.  The scenes and
their numbers come from one seeded generator, so running this again writes
the same bytes; the table's test checks that.  Numbers are written with
repr(), the shortest text that reads back as the same double.

table.txt lists NAME STEPS, one scene a line, in the order the runners take
them.  expected.txt beside them, NAME HASH a line, is what every target must
print (quivermesh-scene-table's output); a change of the scenes or of the
physics writes it anew from a build that passes the other comparisons.
Plain Python 3, no packages.
"""
import os
import random
import sys

WIDTH, HEIGHT = 642, 550  # the drawing area the runners use (the default)


def grid_springs(rows, cols, link):
    for r in range(rows):
        for c in range(cols):
            cell = r * cols + c
            if c + 1 < cols:
                link(cell, cell + 1)
            if r + 1 < rows:
                link(cell, cell + cols)
            if r + 1 < rows and c + 1 < cols:
                link(cell, cell + cols + 1)


def scene(rng, title, *, grav=None, cmass=None, centre=None, wall=None, adaptive=False,
          prec=1.0, dt=0.02, visc=0.0, stick=0.0, rows=6, cols=7, centre_mass=False,
          walls=(1, 1, 1, 1)):
    """One data file's text.  grav = (magnitude, direction in degrees);
    cmass = (magnitude, damping); centre and wall = (magnitude, exponent)."""
    forces = []
    for i, f in enumerate((grav, cmass, centre, wall)):
        if f is None:
            forces.append('frce %d 0 1 0' % i)
        else:
            forces.append('frce %d 1 %r %r' % (i, f[0], f[1]))
    masses = []
    x0 = rng.uniform(100.0, 240.0)
    y0 = rng.uniform(140.0, 240.0)
    for r in range(rows):
        for c in range(cols):
            x = x0 + 30.0 * c + rng.uniform(-6.0, 6.0)
            y = y0 + 26.0 * r + rng.uniform(-6.0, 6.0)
            vx = rng.uniform(-20.0, 20.0)
            vy = rng.uniform(-20.0, 20.0)
            m = rng.choice([1.0, 2.0]) if rng.random() < 0.3 else rng.uniform(0.3, 6.0)
            elastic = rng.uniform(0.2, 1.0)
            masses.append([x, y, vx, vy, m, elastic])
    # One fixed mass (a negative mass in the file), and a few loose ones
    # thrown at the walls.
    masses[rng.randrange(len(masses))][4] *= -1.0
    for _ in range(6):
        masses.append([rng.uniform(20.0, WIDTH - 20.0), rng.uniform(20.0, HEIGHT - 20.0),
                       rng.uniform(-80.0, 80.0), rng.uniform(-80.0, 80.0),
                       rng.uniform(0.5, 3.0), rng.uniform(0.3, 1.0)])
    springs = []

    def link(a, b):
        ax, ay = masses[a][0], masses[a][1]
        bx, by = masses[b][0], masses[b][1]
        length = ((ax - bx) ** 2 + (ay - by) ** 2) ** 0.5
        springs.append([a + 1, b + 1, rng.uniform(2.0, 30.0), rng.uniform(0.0, 2.0),
                        length * rng.uniform(0.8, 1.2)])

    grid_springs(rows, cols, link)
    lines = ['#1.0 *** Quivermesh data file: ' + title,
             'cmas 1', 'elas 1', 'kspr 1', 'kdmp 1', 'fixm 0', 'shws 1',
             'cent %d' % (rng.randrange(rows * cols) if centre_mass else -1)]
    lines += forces
    lines += ['visc %r' % visc, 'stck %r' % stick, 'step %r' % dt, 'prec %r' % prec,
              'adpt %d' % (1 if adaptive else 0), 'gsnp 20 0', 'wall %d %d %d %d' % walls]
    for i, (x, y, vx, vy, m, e) in enumerate(masses):
        lines.append('mass %d %r %r %r %r %r %r' % (i + 1, x, y, vx, vy, m, e))
    for i, (a, b, ks, kd, rest) in enumerate(springs):
        lines.append('spng %d %d %d %r %r %r' % (i + 1, a, b, ks, kd, rest))
    return '\n'.join(lines) + '\n'


def table(rng):
    """(name, steps, text) of every scene."""
    out = []

    def add(name, steps, **kw):
        out.append((name, steps, scene(rng, name, **kw)))

    add('tilted-gravity', 400, grav=(10.0, 37.3), dt=0.02)
    add('gravity-up-left', 300, grav=(25.5, -123.45), dt=0.015, visc=0.05)
    add('centre-exponent-1.7', 400, centre=(4000.0, 1.7), dt=0.01)
    add('centre-exponent-0.37-on-a-mass', 300, centre=(60.0, 0.37), centre_mass=True, dt=0.02,
        cmass=(5.0, 2.0))
    add('wall-exponent-0.5', 400, wall=(300.0, 0.5), grav=(10.0, 180.0), dt=0.02)
    add('wall-exponent-2.3', 300, wall=(2.0e5, 2.3), grav=(10.0, 12.5), dt=0.01)
    add('adaptive-tilted', 300, grav=(10.0, 71.0), adaptive=True, prec=0.3, dt=0.05)
    add('adaptive-everything', 300, grav=(9.81, -30.0), cmass=(3.0, 1.5),
        centre=(500.0, 1.33), wall=(5000.0, 1.61), adaptive=True, prec=0.05, dt=0.02,
        stick=0.5, centre_mass=True)
    for k in range(4):
        add('random-%d' % (k + 1), 250,
            grav=(rng.uniform(0.0, 40.0), rng.uniform(-360.0, 360.0)),
            centre=(rng.uniform(-200.0, 2000.0), rng.uniform(0.0, 3.0)) if k % 2 == 0 else None,
            wall=(rng.uniform(100.0, 20000.0), rng.uniform(0.0, 3.0)),
            adaptive=k >= 2, prec=rng.uniform(0.01, 2.0), dt=rng.uniform(0.005, 0.03),
            visc=rng.uniform(0.0, 0.2), rows=rng.randint(3, 6), cols=rng.randint(3, 6),
            walls=tuple(rng.randint(0, 1) for _ in range(4)))
    return out


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(20261226)
    rows = []
    for name, steps, text in table(rng):
        with open(os.path.join(folder, name + '.qmf'), 'w', newline='\n') as f:
            f.write(text)
        rows.append('%s %d\n' % (name, steps))
    with open(os.path.join(folder, 'table.txt'), 'w', newline='\n') as f:
        f.writelines(rows)


if __name__ == '__main__':
    main()
