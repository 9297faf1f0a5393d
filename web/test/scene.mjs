// The stressed 9×9 net of the native fixed-step trajectory test
// (tests/core/phys_trajectory_test.cpp) as a data file, without what a file
// cannot hold (the rubber band): masses that are powers of two and masses
// that are not, damped and undamped springs, a fixed mass, a spring listed
// backwards, two coincident ends, masses thrown at each wall.  Gravity points
// straight down and every exponent is 0 or 1, so no result depends on how a
// maths library rounds sin, cos or pow.  The springs follow the grid order of
// tests/support/grid_links.h.
export const SCENE_WIDTH = 400;
export const SCENE_HEIGHT = 300;

function gridLinks(n, link) {
  for (let r = 0; r < n; r++)
    for (let c = 0; c < n; c++) {
      const cell = r * n + c;
      if (c + 1 < n) link(cell, cell + 1);
      if (r + 1 < n) link(cell, cell + n);
      if (r + 1 < n && c + 1 < n) link(cell, cell + n + 1);
      if (r + 1 < n && c > 0) link(cell, cell + n - 1);
    }
}

// JavaScript writes the shortest text that reads back as the same double,
// so both programs start from the same bits.
export function trajectoryScene(centreOfMass) {
  const masses = [];  // [x, y, vx, vy, mass, elastic]
  const values = [1.0, 1.5, 2.0, 0.75, 4.0, 3.0, 0.5];
  const n = 9;
  for (let r = 0; r < n; r++)
    for (let c = 0; c < n; c++) {
      const i = r * n + c;
      masses.push([80 + 24 * c + ((i * 7) % 5) * 0.3, 60 + 22 * r + ((i * 3) % 7) * 0.25,
                   (i % 3) - 1.0, (i % 4) * 0.5, values[i % 7], 0.5 + (i % 5) * 0.125]);
    }
  const at = (r, c) => 1 + r * n + c;
  masses[at(0, 4) - 1][4] = -masses[at(0, 4) - 1][4];  // fixed: a negative mass in the file
  const springs = [];  // [m1, m2, ks, kd, rest]
  let count = 0;
  gridLinks(n, (from, to) => {
    let a = 1 + from, b = 1 + to;
    if (to === from + n + 1) [a, b] = [b, a];
    const dx = masses[a - 1][0] - masses[b - 1][0], dy = masses[a - 1][1] - masses[b - 1][1];
    const kd = [0.0, 1.3, 0.35];
    springs.push([a, b, count % 2 ? 3.5 : 10.0, kd[count % 3], 0.9 * Math.sqrt(dx * dx + dy * dy)]);
    count++;
  });
  springs.splice(4, 1);  // a deleted spring: its number is missing from the file
  const twinA = masses.push([200, 250, 0, 0, 1, 1]);
  const twinB = masses.push([200, 250, 0, 0, 2, 1]);
  springs.push([twinA, twinB, 5.0, 1.0, 10.0]);
  springs.push([twinB, at(8, 4), 2.0, 0.5, 30.0]);
  masses.push([5.5, 150, -40, 0, 1, 0.8]);
  masses.push([394, 150, 35, 3, 1.5, 1]);
  masses.push([100, 4, 0, -30, 2.0, 0.6]);
  masses.push([300, 296, 2, 30, 1, 0.0]);
  masses.push([250, 3, 0, 0, 1, 1]);

  const lines = [
    '#1.0 *** Quivermesh data file',
    'cmas 1', 'elas 1', 'kspr 1', 'kdmp 1', 'fixm 0', 'shws 1',
    `cent ${at(4, 4)}`,
    'frce 0 1 10 0',
    centreOfMass ? 'frce 1 1 0.5 0.2' : 'frce 1 0 0.5 0.2',
    'frce 2 1 2 1',
    'frce 3 1 50 1',
    'visc 0.05', 'stck 0.3', 'step 0.02', 'prec 1', 'adpt 0', 'gsnp 20 0', 'wall 1 1 1 1',
  ];
  masses.forEach((m, i) => lines.push(`mass ${i + 1} ${m.join(' ')}`));
  springs.forEach((s, i) => lines.push(`spng ${i + 1} ${s.join(' ')}`));
  return lines.join('\n') + '\n';
}
