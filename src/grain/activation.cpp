// The activation-front grain: a tube whose core is lit slice by slice by a
// front running along it at v_ativ. One slice (cell) is lit per step; from
// then on its port radius grows by the step's burned distance dx until it
// reaches the outer wall Re. The burning surface is the lateral surface of the
// burning cells, the free volume that of the port between neighbouring cells.
//
// The step in the plain reading, for step j with m0 = m_out at its start:
//   1. regression: rf[1..j] += dx while the front moves (j <= N), afterwards
//      rf[m0+1..N] += dx;
//   2. wall: every cell with rf[i] > Re is set to Re, m_out := the highest
//      such i (unchanged when there is none);
//   3. S = sum over k = m_out+2 .. min(j, N) of (rf[k-1] + rf[k]) * 0.5, at
//      step 1 instead S = 0.5 * rf[N];
//   4. cells that reached the wall in this step count once with Re:
//      S += (m_out - m0) * Re;
//   5. SV = sum over k = 1 .. N-1 of ((rf[k] + rf[k+1]) * 0.5)^2;
//   6. Ab = (S + S) * (pi * delta_grao), Vc = SV * (pi * delta_grao);
// both sums taken in increasing k.
//
// The quick step gives bit for bit the same result in a single fused pass
// over the cells beyond the wall. It rests on an invariant that holds after
// any step: (I1) cells 1..m_out hold exactly Re, and (I2) no cell holds a
// value > Re (every cell went through a wall test after its last change).
// Given I1, I2 and dx >= 0:
//   - The wall cells 1..m0 need no regression: in the plain reading they
//     become Re + dx >= Re and the wall test sets them back to Re, so they end
//     as they are. Whether or not they exceed Re, they could only set m_out to
//     an index <= m0, which the plain reading's final m_out (the highest index
//     that exceeds Re, else m0) never falls below as long as j >= m0 in the
//     front phase; with j < m0 the lit cells are all below m0 and would lower
//     m_out, so that case takes the plain step.
//   - Cells that were not regressed in this step still satisfy I2, so the
//     wall test can only fire among the regressed cells m0+1..min(j, N).
//   - The regressed cells are scanned for the wall from m0+1 up to the first
//     one that stays inside; m_out is the last one that exceeded. No later
//     cell can exceed Re while the radii are in lighting order, rf[1] >=
//     rf[2] >= ... >= rf[N] (front_ordered): all cells start at Ri; adding
//     dx >= 0 to cells 1..j, or to cells m0+1..N below the wall cells that
//     hold Re >= every radius, keeps the order, since rounding a sum is
//     monotone (a >= b gives a + dx >= b + dx, and a + dx >= a); the wall
//     test maps v to min(v, Re), which keeps it too. One step with dx < 0 or
//     NaN ends the order for good; from then on the fused pass tests every
//     remaining regressed cell and, should one exceed after all, the step is
//     finished by the plain wall test and plain sums, which gives the plain
//     reading's result.
//   - Every term of SV over an interval between two wall cells is the same
//     number ((Re + Re) * 0.5)^2, so the running sum over the first m_out - 1
//     terms is kept from step to step and extended term by term as m_out
//     grows: the same additions in the same order as the plain reading.
//   - The S and SV terms of a pair of neighbours are the same number,
//     (rf[k-1] + rf[k]) * 0.5, so both sums are accumulated in one pass.
//   - Cells beyond lit_max, the highest cell ever regressed, have been
//     changed only by the wall test, which treats equal values alike: they
//     all still hold one value, rf[N]. Every SV term over an interval among
//     them is the same number, and the running sum over them is continued by
//     add_repeatedly, which gives what that many additions give.
// A step with dx < 0 or NaN, the first step (I2 not yet established) and the
// case j < m0 take the plain step; afterwards I1 is checked and the quick
// step is used again when it holds.
#include "grain/activation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "grain/advance_outcome.h"
#include "model/case_input.h"
#include "model/constants.h"
#include "model/grain_setup.h"
#include "model/grain_state.h"

namespace {

// Cell indices are counted in 64 bits: a grain may have 2^31 - 1 cells, and
// a 32-bit counter would overflow on passing the last one.

// Steps 1, 2 of the plain reading for every cell.
void regress_plain(grain_geometry& g, double dx, int32_t j, int32_t m0) {
    double* rf = g.rf.data();
    const int64_t N = g.N_ativ;
    if (j <= N) {
        for (int64_t i = 1; i <= j; ++i) rf[i] = rf[i] + dx;
        g.lit_max = std::max(g.lit_max, j);
    } else {
        for (int64_t i = int64_t{m0} + 1; i <= N; ++i) rf[i] = rf[i] + dx;
        g.lit_max = static_cast<int32_t>(N);
    }
}

void wall_plain(grain_geometry& g) {
    double* rf = g.rf.data();
    const double Re = g.Re;
    const int64_t N = g.N_ativ;
    for (int64_t i = 1; i <= N; ++i) {
        if (rf[i] > Re) {
            rf[i] = Re;
            g.m_out = static_cast<int32_t>(i);
        }
    }
}

// Steps 3 (without the step-1 case) and 5 of the plain reading.
void sums_plain(const grain_geometry& g, int32_t j, double& S, double& SV) {
    const double* rf = g.rf.data();
    const int64_t N = g.N_ativ;
    const int64_t top = j <= N ? j : N;
    S = 0;
    for (int64_t k = int64_t{g.m_out} + 2; k <= top; ++k) S = S + (rf[k - 1] + rf[k]) * 0.5;
    SV = 0;
    for (int64_t k = 1; k <= N - 1; ++k) {
        const double t = (rf[k] + rf[k + 1]) * 0.5;
        SV = SV + t * t;
    }
}

// Invariant I1: the cells 1..m_out hold exactly Re (I2 holds after any step).
bool wall_prefix_exact(const grain_geometry& g) {
    const double* rf = g.rf.data();
    for (int64_t i = 1; i <= g.m_out; ++i) {
        if (!(rf[i] == g.Re)) return false;
    }
    return true;
}

// Regression, wall and both sums by the quick pass (see the head of the file);
// should a cell beyond the first one inside the wall exceed it, the step is
// finished by the plain reading.
void quick_step(grain_geometry& g, double dx, int32_t j, double& S, double& SV) {
    double* rf = g.rf.data();
    const double Re = g.Re;
    const int64_t N = g.N_ativ;
    const int64_t hi = j <= N ? j : N;   // last regressed cell, last cell of S
    g.lit_max = static_cast<int32_t>(std::max<int64_t>(g.lit_max, hi));

    // Wall cells that this step adds to the prefix.
    int64_t next = int64_t{g.m_out} + 1;   // first regressed cell not yet handled
    while (next <= hi) {
        const double v = rf[next] + dx;
        ++next;
        if (v > Re) {
            rf[next - 1] = Re;
            g.m_out = static_cast<int32_t>(next - 1);
        } else {
            rf[next - 1] = v;
            break;
        }
    }
    const int64_t M = g.m_out;

    // SV over the intervals between wall cells, k = 1 .. M-1.
    const int64_t wall_pairs = std::max<int64_t>(M - 1, 0);
    if (g.wall_terms > wall_pairs) {
        g.wall_terms = 0;
        g.wall_sum = 0;
    }
    {
        const double t = (Re + Re) * 0.5;
        const double w = t * t;
        double sum = g.wall_sum;
        for (int64_t k = g.wall_terms; k < wall_pairs; ++k) sum = sum + w;
        g.wall_sum = sum;
        g.wall_terms = static_cast<int32_t>(wall_pairs);
    }

    // One pass over the pairs (i-1, i), i from the first pair not between two
    // wall cells to N: the SV term of interval i-1 and the S term of k = i.
    double s = 0;
    double sv = g.wall_sum;
    int64_t i = std::max<int64_t>(M, 1) + 1;
    const int64_t first_r = std::max(i, next);
    // Cells before the regression run (at most one, the cell after the wall,
    // which carries no S term).
    for (; i < first_r && i <= N; ++i) {
        const double t = (rf[i - 1] + rf[i]) * 0.5;
        sv = sv + t * t;
        if (i >= M + 2 && i <= hi) s = s + t;
    }
    // Regressed cells beyond the first one inside the wall: here i >= M + 2.
    // With the cells in lighting order none of them can exceed Re; otherwise
    // each is tested.
    bool beyond = false;
    if (i <= hi) {
        double prev = rf[i - 1];
        if (g.front_ordered) {
            for (; i <= hi; ++i) {
                const double v = rf[i] + dx;
                rf[i] = v;
                const double t = (prev + v) * 0.5;
                prev = v;
                sv = sv + t * t;
                s = s + t;
            }
        } else {
            for (; i <= hi; ++i) {
                const double v = rf[i] + dx;
                rf[i] = v;
                beyond |= v > Re;
                const double t = (prev + v) * 0.5;
                prev = v;
                sv = sv + t * t;
                s = s + t;
            }
        }
    }
    // Cells not regressed in this step, up to the first interval of the part
    // that has never been lit.
    const int64_t last_mixed = std::min<int64_t>(N, int64_t{g.lit_max} + 1);
    for (; i <= last_mixed; ++i) {
        const double t = (rf[i - 1] + rf[i]) * 0.5;
        sv = sv + t * t;
    }
    if (i <= N) {
        const double t = (rf[N] + rf[N]) * 0.5;
        sv = add_repeatedly(sv, t * t, N - i + 1);
    }

    if (beyond) {
        // Not in the lighting order after all: finish by the plain reading.
        // Cells already at Re no longer exceed it, and m_out already holds
        // the highest of them, so the plain wall test gives its own m_out.
        wall_plain(g);
        sums_plain(g, j, s, sv);
        g.front_quick = wall_prefix_exact(g);
    }
    S = s;
    SV = sv;
}

}  // namespace

geometry_result init_activation(grain_geometry& g, const case_input& c) {
    geometry_result res;
    g.rf.clear();
    g.N_ativ = 0;
    g.m_out = 0;
    g.n_quadro = 0;
    g.front_quick = false;
    g.front_ordered = !std::isnan(g.Ri);
    g.lit_max = 0;
    g.wall_terms = 0;
    g.wall_sum = 0;

    // One cell per step of the front's passage; the count must stay a
    // positive 32-bit number after the + 1.
    const double q = (c.L / c.v_ativ) / c.dt;
    res.q = q;
    if (!(q >= 0.0) || !(q < 2147483647.0)) {
        res.ok = false;
        res.error = geometry_error::cell_count;
        return res;
    }
    const int32_t N = static_cast<int32_t>(std::trunc(q)) + 1;
    res.N = N;

    // A count this large may be more memory than there is.
    bool allocated = true;
    try {
        g.rf.assign(static_cast<std::size_t>(N) + 1, g.Ri);
    } catch (const std::bad_alloc&) {
        allocated = false;
    } catch (const std::length_error&) {
        allocated = false;
    }
    if (!allocated) {
        g.rf = std::vector<double>();
        res.ok = false;
        res.error = geometry_error::cell_memory;
        return res;
    }
    g.N_ativ = N;
    g.delta_grao = g.L / static_cast<double>(N);
    g.pi_delta = pi * g.delta_grao;
    return res;
}

advance_outcome advance_activation(grain_geometry& g, double dx, int32_t j) {
    const int32_t N = g.N_ativ;
    const int32_t m0 = g.m_out;
    double S = 0;
    double SV = 0;

    if (!(dx >= 0)) g.front_ordered = false;
    if (g.front_quick && dx >= 0 && (j > N || j >= m0)) {
        quick_step(g, dx, j, S, SV);
    } else {
        regress_plain(g, dx, j, m0);
        wall_plain(g);
        sums_plain(g, j, S, SV);
        g.front_quick = wall_prefix_exact(g);
    }

    // At the first step no interval burns yet; the last cell's half radius
    // stands for the lit slice.
    if (j == 1) S = 0.5 * g.rf[N];
    if (g.m_out > m0) S = S + static_cast<double>(g.m_out - m0) * g.Re;

    g.Ab = (S + S) * g.pi_delta;
    g.Vc = SV * g.pi_delta;

    // Nothing burns any more: the burn phase ends within this step.
    if (g.Ab <= tiny_Ab_front) return advance_outcome::vanished;

    if (g.freq >= 1 && j % g.freq == 0) {
        g.n_quadro = g.n_quadro + 1;
        return advance_outcome::frame_due;
    }
    return advance_outcome::ok;
}

double add_repeatedly(double s, double c, int64_t n) {
    auto loop = [c](double v, int64_t m) {
        for (; m > 0; --m) v = v + c;
        return v;
    };
    if (n <= 0) return s;
    if (c == 0 && s >= 0) return s + c;   // the first addition turns -0 into +0; then nothing changes
    if (!(s >= 0) || !(c >= 0x1p-900) || !(c < 0x1p1000)) return loop(s, n);
    while (n > 0) {
        if (s < 0x1p-900) {
            s = s + c;
            --n;
            continue;
        }
        if (!(s < 0x1p1000)) return loop(s, n);
        // s lies in [B/2, B), where the doubles are the multiples of
        // u = B * 2^-53. While the exact sum s + c stays below B it is rounded
        // to a multiple of u: every addition then adds the same d (c rounded
        // to a multiple of u; in a tie the result is even after the first
        // addition and stays so, and d is the even choice from then on).
        // Two additions are made, the second giving d.
        int e = 0;
        std::frexp(s, &e);
        const double B = std::ldexp(1.0, e);
        const double s1 = s + c;
        --n;
        if (n == 0 || !(s1 < B)) {
            s = s1;
            continue;
        }
        const double s2 = s1 + c;
        --n;
        if (n == 0 || !(s2 < B)) {
            s = s2;
            continue;
        }
        const double d = s2 - s1;   // exact: both multiples of u below B
        if (d == 0) return s2;      // c is lost in every further addition
        // Addition k from s2 starts at s2 + (k-1) d and stays in the binade
        // while s2 + (k-1) d + c < B, i.e. k - 1 < q = (B - s2 - c) / d. q is
        // at most 2^52 and computed within 1 of its value, so k <= floor(q) - 3
        // is safe; the last few additions before B are made one by one.
        const double q = ((B - s2) - c) / d;
        const double k_safe = std::floor(q) - 3;
        s = s2;
        if (k_safe >= 1) {
            const int64_t k = std::min(n, static_cast<int64_t>(k_safe));
            s = s2 + static_cast<double>(k) * d;   // exact: a multiple of u below B
            n -= k;
        }
    }
    return s;
}
