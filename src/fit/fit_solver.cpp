// The optimizer of the fit: NLopt's Sbplx (Rowan's subplex, Nelder-Mead on
// subspaces), bounded and derivative-free. The objective steps slightly with
// the time step (a burn ends on a whole step), which a simplex method walks
// over where a method with a fitted model or estimated gradients stalls. The
// burn-rate coefficient a is searched as log a, so that a step is a ratio
// (decimal logarithms, those of the program's own functions); its bounds
// hold the burn rate at the firings' average pressure within the plausible
// range of real propellants. When n is fitted too, the coordinate is
// log a + n log p_avg, the log of that burn rate: one firing fixes the rate
// at the pressures it covers far better than a and n apart, so log a and n
// lie along a narrow valley, and in these coordinates the valley runs along
// an axis, where a simplex moves freely, and the bounds of the rate are
// those of the coordinate. Where values trade along a curved valley that no
// such coordinate straightens (a faster erosive rate early against a slower
// a), the simplex settles on one of the objective's small steps short of
// the bottom; its end is then refined by Levenberg-Marquardt steps on the
// residuals, with a Jacobian over differences wide enough to see across
// those steps.
#include <nlopt.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "fit/fit.h"
#include "physics/exact_math.h"
#include "report/number_text.h"
#include "draws/pcg32.h"

namespace {

struct fit_search {
    const std::vector<fit_pair>* pairs;
    const fit_setup* f;
    std::FILE* progress;
    double log_p_ref = 0;   // 0 unless a and n are both fitted
    int evaluations = 0;
    double best = 0;
};

// The index of n among the parameters, or -1.
int n_index(const fit_setup& f) {
    for (std::size_t i = 0; i < f.params.size(); ++i)
        if (f.params[i].kind == param_kind::n) return static_cast<int>(i);
    return -1;
}

// A flame-spread speed is searched as its logarithm: its range spans three
// decades, and a step of the simplex is then a ratio.
bool log_searched(param_kind k) { return k == param_kind::v_spread; }

// The values of search coordinates x, each clipped to its bounds (a's at
// the n of the same values).
std::vector<double> values_of(const fit_setup& f, const std::vector<double>& x, double log_p_ref) {
    std::vector<double> v(x.size());
    const int in = n_index(f);
    for (std::size_t i = 0; i < x.size(); ++i)
        if (f.params[i].kind != param_kind::a && f.params[i].kind != param_kind::table_a)
            v[i] = std::clamp(log_searched(f.params[i].kind) ? qm::pow(10.0, x[i]) : x[i], f.params[i].lo, f.params[i].hi);
    // A table row's a from the log of its rate, at the row's n.
    for (std::size_t i = 0; i < x.size(); ++i)
        if (f.params[i].kind == param_kind::table_a) v[i] = table_a_from_log(f, v, i, x[i]);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (f.params[i].kind != param_kind::a) continue;
        const double n = in >= 0 ? v[static_cast<std::size_t>(in)] : 0.0;
        double lo = 0, hi = 0;
        a_bounds(f, v, lo, hi);
        v[i] = std::clamp(qm::pow(10.0, x[i] - n * log_p_ref), lo, hi);
    }
    return v;
}

// NLopt's interface takes the objective as a function pointer with a data
// pointer: the one place this program hands a function to a library.
double search_objective(const std::vector<double>& x, std::vector<double>& /*grad*/, void* data) {
    fit_search& s = *static_cast<fit_search*>(data);
    const double J = objective(*s.pairs, *s.f, values_of(*s.f, x, s.log_p_ref));
    ++s.evaluations;
    if (s.evaluations == 1 || J < s.best) s.best = J;
    if (s.progress != nullptr && (s.evaluations % 10 == 0 || s.evaluations == 1)) {
        std::fprintf(s.progress, "queima-fit: evaluation %d: objective %s (best %s)\n", s.evaluations,
                     e_form(J, 11, 4).c_str(), e_form(s.best, 11, 4).c_str());
        std::fflush(s.progress);
    }
    return J;
}

const char* stop_text(nlopt::result r) {
    switch (r) {
    case nlopt::XTOL_REACHED: return "relative change of the parameters below 1e-6";
    case nlopt::MAXEVAL_REACHED: return "evaluation limit reached";
    case nlopt::FTOL_REACHED: return "relative change of the objective below its tolerance";
    case nlopt::STOPVAL_REACHED: return "objective below its stop value";
    case nlopt::SUCCESS: return "converged";
    default: return "stopped";
    }
}

// The search box and the case's start, in search coordinates.
struct search_box {
    std::vector<double> x0, lo, hi, step;
    double log_p_ref = 0;
};

search_box box_of(const fit_setup& f) {
    search_box b;
    const std::size_t k = f.params.size();
    b.x0.resize(k);
    b.lo.resize(k);
    b.hi.resize(k);
    b.step.resize(k);
    // With n fitted, a is searched as the log of the burn rate at the
    // firings' average pressure, whose bounds are those of the rate.
    const int in = n_index(f);
    b.log_p_ref = in >= 0 ? qm::log10(f.p_avg) : 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        const fit_param& q = f.params[i];
        if (q.kind == param_kind::a) {
            const double n0 = in >= 0 ? std::clamp(f.params[static_cast<std::size_t>(in)].start,
                                                   f.params[static_cast<std::size_t>(in)].lo,
                                                   f.params[static_cast<std::size_t>(in)].hi)
                                      : 0.0;
            b.lo[i] = qm::log10(q.lo) + f.case_n * b.log_p_ref;
            b.hi[i] = qm::log10(q.hi) + f.case_n * b.log_p_ref;
            b.x0[i] = std::clamp(qm::log10(q.start) + n0 * b.log_p_ref, b.lo[i], b.hi[i]);
            b.step[i] = 0.05;
        } else if (log_searched(q.kind)) {
            b.lo[i] = qm::log10(q.lo);
            b.hi[i] = qm::log10(q.hi);
            b.x0[i] = std::clamp(qm::log10(q.start), b.lo[i], b.hi[i]);
            b.step[i] = 0.05 * (b.hi[i] - b.lo[i]);
        } else if (q.kind == param_kind::table_a) {
            table_rate_box(f, i, b.x0[i], b.lo[i], b.hi[i], b.step[i]);
        } else {
            b.x0[i] = std::clamp(q.start, q.lo, q.hi);
            b.lo[i] = q.lo;
            b.hi[i] = q.hi;
            b.step[i] = 0.05 * (q.hi - q.lo);
        }
    }
    return b;
}


// Solves A x = b by Gaussian elimination with partial pivoting; false when
// A is singular.
bool solve_linear(std::vector<std::vector<double>> A, std::vector<double> b, std::vector<double>& x) {
    const std::size_t k = b.size();
    for (std::size_t c = 0; c < k; ++c) {
        std::size_t piv = c;
        for (std::size_t r = c + 1; r < k; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[piv][c])) piv = r;
        if (!(std::fabs(A[piv][c]) > 0)) return false;
        std::swap(A[c], A[piv]);
        std::swap(b[c], b[piv]);
        for (std::size_t r = c + 1; r < k; ++r) {
            const double m = A[r][c] / A[c][c];
            for (std::size_t j = c; j < k; ++j) A[r][j] -= m * A[c][j];
            b[r] -= m * b[c];
        }
    }
    x.assign(k, 0);
    for (std::size_t c = k; c-- > 0;) {
        double s = b[c];
        for (std::size_t j = c + 1; j < k; ++j) s -= A[c][j] * x[j];
        x[c] = s / A[c][c];
    }
    return true;
}

// Levenberg-Marquardt steps on the residuals from x, within the box: the
// objective is a sum of squares, and where values trade against each other
// along a long curved valley (a against alpha: a faster erosive rate early,
// a slower rate after) a step from the residuals' Jacobian follows it in a
// few iterations where a simplex crawls. The Jacobian by central differences
// of rel_h of each coordinate's range (one-sided at a bound); a step is taken
// only when the objective falls. Returns the objective at x on return.
double levenberg_marquardt(const std::vector<fit_pair>& pairs, const fit_setup& f, const search_box& b, std::vector<double>& x,
                           double J, int budget, int& evaluations, double rel_h) {
    const std::size_t k = x.size();
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 50; ++iteration) {
        if (evaluations + static_cast<int>(2 * k + 2) > budget) break;
        const std::vector<double> v = values_of(f, x, b.log_p_ref);
        const residual_window w = window_at(pairs, f, v);
        const std::vector<double> r0 = residuals(pairs, f, v, w);
        ++evaluations;
        const std::size_t m = r0.size();
        std::vector<std::vector<double>> D(k, std::vector<double>(m, 0));
        bool ok = true;
        for (std::size_t i = 0; i < k && ok; ++i) {
            const double h = rel_h * (b.hi[i] - b.lo[i]);
            std::vector<double> up = x, down = x;
            up[i] = std::min(x[i] + h, b.hi[i]);
            down[i] = std::max(x[i] - h, b.lo[i]);
            const double span = up[i] - down[i];
            if (!(span > 0)) continue;
            const std::vector<double> ru = residuals(pairs, f, values_of(f, up, b.log_p_ref), w);
            const std::vector<double> rd = residuals(pairs, f, values_of(f, down, b.log_p_ref), w);
            evaluations += 2;
            if (ru.size() != m || rd.size() != m) {
                ok = false;
                break;
            }
            for (std::size_t j = 0; j < m; ++j) D[i][j] = (ru[j] - rd[j]) / span;
        }
        if (!ok) break;
        std::vector<std::vector<double>> A(k, std::vector<double>(k, 0));
        std::vector<double> g(k, 0);
        for (std::size_t i = 0; i < k; ++i) {
            for (std::size_t j = 0; j < m; ++j) g[i] += D[i][j] * r0[j];
            for (std::size_t c = 0; c <= i; ++c) {
                double s = 0;
                for (std::size_t j = 0; j < m; ++j) s += D[i][j] * D[c][j];
                A[i][c] = A[c][i] = s;
            }
        }
        double amax = 0;
        for (std::size_t i = 0; i < k; ++i) amax = std::max(amax, A[i][i]);
        if (!(amax > 0)) break;
        bool stepped = false, converged = false;
        while (lambda < 1e8 && evaluations < budget) {
            std::vector<std::vector<double>> M = A;
            std::vector<double> rhs(k);
            for (std::size_t i = 0; i < k; ++i) {
                M[i][i] += lambda * std::max(A[i][i], 1e-12 * amax);
                rhs[i] = -g[i];
            }
            std::vector<double> delta;
            if (!solve_linear(M, rhs, delta)) {
                lambda *= 10;
                continue;
            }
            std::vector<double> xt(k);
            bool moved = false;
            for (std::size_t i = 0; i < k; ++i) {
                xt[i] = std::clamp(x[i] + delta[i], b.lo[i], b.hi[i]);
                moved = moved || xt[i] != x[i];
            }
            if (!moved) {
                converged = true;
                break;
            }
            const double Jt = objective(pairs, f, values_of(f, xt, b.log_p_ref));
            ++evaluations;
            if (Jt < J) {
                converged = Jt > J * (1 - 1e-6);
                x = xt;
                J = Jt;
                lambda = std::max(lambda / 10, 1e-7);
                stepped = true;
                break;
            }
            lambda *= 10;
        }
        if (!stepped || converged) break;
    }
    return J;
}

// The simplex's end refined by Levenberg-Marquardt steps: first with the
// Jacobian over 1e-2 of each coordinate's range, which sees the objective's
// trend over the small steps a burn ending on a whole time step gives it,
// then over 1e-3, near the bottom; the two again while a round gains more
// than 1e-4 of the objective, at most three rounds, within the evaluation
// limit of a start. Returns the evaluations used.
int refine_on_residuals(const std::vector<fit_pair>& pairs, const fit_setup& f, const search_box& b, std::vector<double>& x) {
    constexpr double coarse = 1e-2, fine = 1e-3, round_gain = 1e-4;
    constexpr int max_rounds = 3;
    int evaluations = 1;
    double J = objective(pairs, f, values_of(f, x, b.log_p_ref));
    for (int round = 0; round < max_rounds; ++round) {
        const double before = J;
        J = levenberg_marquardt(pairs, f, b, x, J, f.max_evaluations, evaluations, coarse);
        J = levenberg_marquardt(pairs, f, b, x, J, f.max_evaluations, evaluations, fine);
        if (!(J < before * (1 - round_gain))) break;
    }
    return evaluations;
}

// One run of the simplex from x; progress lines only when `progress` is set.
fit_start one_start(const std::vector<fit_pair>& pairs, const fit_setup& f, const search_box& b, std::vector<double> x,
                    std::FILE* progress) {
    fit_start r;
    r.start = values_of(f, x, b.log_p_ref);
    fit_search s{&pairs, &f, progress, b.log_p_ref};
    nlopt::opt opt(nlopt::LN_SBPLX, static_cast<unsigned>(x.size()));
    opt.set_lower_bounds(b.lo);
    opt.set_upper_bounds(b.hi);
    opt.set_initial_step(b.step);
    opt.set_xtol_rel(f.xtol_rel);
    opt.set_maxeval(f.max_evaluations);
    opt.set_min_objective(search_objective, &s);
    double best = 0;
    try {
        const nlopt::result res = opt.optimize(x, best);
        r.stop = stop_text(res);
    } catch (const std::exception& e) {
        r.stop = std::string("the optimizer stopped: ") + e.what();
    }
    r.evaluations = s.evaluations;
    r.evaluations += refine_on_residuals(pairs, f, b, x);
    r.value = values_of(f, x, b.log_p_ref);   // clipped to the bounds
    r.objective = objective(pairs, f, r.value);
    return r;
}

}  // namespace

std::vector<std::vector<double>> latin_hypercube(std::size_t count, std::size_t dims, uint64_t seed) {
    // Stream 1 of the seed: stream 0 is the synthetic firing's noise.
    pcg32 g = pcg32_seeded(seed, 1);
    std::vector<std::vector<double>> u(count, std::vector<double>(dims, 0));
    for (std::size_t d = 0; d < dims; ++d) {
        std::vector<std::size_t> perm(count);
        for (std::size_t i = 0; i < count; ++i) perm[i] = i;
        // Fisher-Yates, from the last place down.
        for (std::size_t i = count; i > 1; --i) {
            const std::size_t j = static_cast<std::size_t>(uniform01(g) * static_cast<double>(i));
            std::swap(perm[i - 1], perm[std::min(j, i - 1)]);
        }
        for (std::size_t i = 0; i < count; ++i)
            u[i][d] = (static_cast<double>(perm[i]) + uniform01(g)) / static_cast<double>(count);
    }
    return u;
}

unsigned job_count(unsigned jobs) {
    if (jobs > 0) return jobs;
    const unsigned h = std::thread::hardware_concurrency();
    return h > 0 ? h : 1;
}

fit_result run_fit(const std::vector<fit_pair>& pairs, const fit_setup& f, std::FILE* progress) {
    fit_result r;
    const std::size_t k = f.params.size();
    for (const fit_param& q : f.params) r.start.push_back(q.start);
    const search_box b = box_of(f);
    r.objective_start = objective(pairs, f, values_of(f, b.x0, b.log_p_ref));

    // The starts: the case's values, then a Latin hypercube of the others
    // over the search box (one stratum per start in every coordinate).
    const std::size_t n_starts = f.starts > 0 ? static_cast<std::size_t>(f.starts) : 1;
    std::vector<std::vector<double>> x(n_starts, b.x0);
    if (n_starts > 1) {
        const std::vector<std::vector<double>> u = latin_hypercube(n_starts - 1, k, f.seed);
        for (std::size_t s = 1; s < n_starts; ++s)
            for (std::size_t i = 0; i < k; ++i) x[s][i] = b.lo[i] + u[s - 1][i] * (b.hi[i] - b.lo[i]);
    }
    // Each start is independent and lands in its own place: the result is
    // the same for any number of threads.
    r.starts.resize(n_starts);
    std::atomic<std::size_t> next{0};
    const unsigned jobs = std::min<unsigned>(job_count(f.jobs), static_cast<unsigned>(n_starts));
    auto work = [&]() {
        for (;;) {
            const std::size_t s = next.fetch_add(1);
            if (s >= n_starts) return;
            r.starts[s] = one_start(pairs, f, b, x[s], s == 0 ? progress : nullptr);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();

    // The best, the first of equals in start order.
    std::size_t best = 0;
    for (std::size_t s = 1; s < n_starts; ++s)
        if (r.starts[s].objective < r.starts[best].objective) best = s;
    r.best_start = best;
    for (const fit_start& s : r.starts) {
        r.evaluations += s.evaluations;
        if (s.objective <= r.starts[best].objective * (1 + best_margin)) ++r.reached_best;
    }
    r.well_determined = n_starts == 1 || r.reached_best >= std::max<std::size_t>(2, (n_starts + 3) / 4);
    if (progress != nullptr && n_starts > 1) {
        for (std::size_t s = 0; s < n_starts; ++s)
            std::fprintf(progress, "queima-fit: start %zu of %zu: objective %s after %d evaluations\n", s + 1, n_starts,
                         e_form(r.starts[s].objective, 11, 4).c_str(), r.starts[s].evaluations);
        std::fflush(progress);
    }
    r.stop = r.starts[best].stop;
    r.value = r.starts[best].value;
    r.objective_end = r.starts[best].objective;
    if (!f.jacobian) return r;
    r.u = uncertainty_at(pairs, f, r.value, f.fd_step);
    // The same with half the step, to see whether sigma rests on a smooth objective.
    const uncertainty half = uncertainty_at(pairs, f, r.value, f.fd_step / 2);
    if (r.u.sigma.size() == half.sigma.size())
        for (std::size_t i = 0; i < r.u.sigma.size(); ++i)
            if (r.u.sigma[i] > 0)
                r.sigma_step_change = std::max(r.sigma_step_change, std::fabs(half.sigma[i] / r.u.sigma[i] - 1));
    return r;
}
