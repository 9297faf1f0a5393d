// The layout of every grid the benchmarks, the responsiveness probe and the
// physics tests build: n × n cells numbered row by row, each joined to its
// right neighbour, the one below, and the two below along the diagonals, in
// that order.  The spring table follows this order, and the bench figures
// and the pinned trajectories depend on it.
#ifndef QM_GRID_LINKS_H
#define QM_GRID_LINKS_H

// Calls link(from, to) for every spring of the grid in table order, with
// from and to cell numbers (row * n + column).
template <class F>
void grid_links(int n, F link)
{
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            const int cell = r * n + c;
            if (c + 1 < n)
                link(cell, cell + 1);
            if (r + 1 < n)
                link(cell, cell + n);
            if (r + 1 < n && c + 1 < n)
                link(cell, cell + n + 1);
            if (r + 1 < n && c > 0)
                link(cell, cell + n - 1);
        }
}

#endif
