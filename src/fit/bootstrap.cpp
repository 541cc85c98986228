/*
 * Finds how far fitted values and predicted figures would scatter if the firings were repeated.
 * bootstrap first takes each pair's block length from the residuals at the fitted values, since
 * every resample needs it; worker threads then build resampled curves, refit them and measure the
 * figures the refit predicts. The threads hand out work through one atomic counter and write only
 * to the slots of the resample they hold, and the slots are read after the joins. Each random
 * stream is fixed by seed and resample number, so the thread that does a resample has no effect on
 * it.
 */
#include "fit/bootstrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "draws/pcg32.h"

std::size_t correlation_length(const std::vector<double>& r) {
    const std::size_t n = r.size();
    // Below four samples n / 4 is 0 and the search would have no lag to try.
    if (n < 4) return 1;
    double mean = 0;
    for (double x : r) mean += x;
    mean /= static_cast<double>(n);
    double c0 = 0;
    for (double x : r) c0 += (x - mean) * (x - mean);
    // Constant residuals give c0 = 0, which would be divided by below; the negated test also
    // catches a NaN sum.
    if (!(c0 > 0)) return 1;
    const double e_inv = 0.36787944117144233;   // 1/e
    for (std::size_t lag = 1; lag <= n / 4; ++lag) {
        double c = 0;
        // The sum is not rescaled for its fewer products, so long lags are damped: at n = 100 and
        // lag 25 it has 75 products against the 100 of c0.
        for (std::size_t i = 0; i + lag < n; ++i) c += (r[i] - mean) * (r[i + lag] - mean);
        if (c / c0 < e_inv) return lag;
    }
    return n / 4;
}

interval interval_95(std::vector<double> x) {
    interval out;
    if (x.empty()) {
        out.lo = out.hi = std::numeric_limits<double>::quiet_NaN();
        return out;
    }
    // Sorting needs values that compare in order, so NaN must be kept out by the caller; bootstrap
    // passes finite values only.
    std::sort(x.begin(), x.end());
    auto q = [&](double p) {
        // With 200 values and p = 0.025, at = 4.975: the result lies 0.975 of the way from x[4] to
        // x[5].
        const double at = p * static_cast<double>(x.size() - 1);
        const std::size_t i = static_cast<std::size_t>(at);
        // The last value has no right neighbour. A single sample ends here for both quantiles, so
        // lo equals hi.
        if (i + 1 >= x.size()) return x.back();
        const double w = at - static_cast<double>(i);
        return x[i] + w * (x[i + 1] - x[i]);
    };
    out.lo = q(0.025);
    out.hi = q(0.975);
    return out;
}

interval basic_interval(const interval& q, double best, bool ratio, double lo, double hi) {
    interval out;
    // Reflection swaps the ends, so the upper quantile gives the lower limit. For best = 2 and
    // quantiles 1.6 to 3.2 the ratio form gives 1.25 to 2.5. A value or quantile that is not
    // positive cannot be reflected as a ratio and takes the difference form.
    if (ratio && best > 0 && q.lo > 0 && q.hi > 0) {
        out.lo = best * (best / q.hi);
        out.hi = best * (best / q.lo);
    } else {
        out.lo = best - (q.hi - best);
        out.hi = best + (best - q.lo);
    }
    // std::clamp requires lo <= hi, so the bounds must come in order.
    out.lo = std::clamp(out.lo, lo, hi);
    out.hi = std::clamp(out.hi, lo, hi);
    return out;
}

predicted predicted_of(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v) {
    predicted out;
    const sim_run s = simulate(case_with(p, k, f, v), p.m_prop, p.meas.F.empty());
    if (!s.ok) {
        // NaN instead of the zeros a new predicted holds, so that a failed run cannot pass for a
        // figure of zero.
        out.I = out.p_peak = out.burn_time = std::numeric_limits<double>::quiet_NaN();
        return out;
    }
    out.I = s.fig.I;
    out.p_peak = s.fig.p_peak;
    out.burn_time = s.fig.burn_time;
    return out;
}

namespace {

// The unweighted residuals of pair k's channel (F or p) at v on its window,
// and the simulated values there.
void channel_residuals(const fit_pair& p, const sim_run& s, double shift, bool thrust, std::size_t first, std::size_t last,
                       std::vector<double>& sim, std::vector<double>& res) {
    sim.clear();
    res.clear();
    // last is included in the window, and the size test stops the loop at the end of the record.
    for (std::size_t i = first; i <= last && i < p.meas.t.size(); ++i) {
        const double t = p.meas.t[i];
        const double y = thrust ? sim_F_at(s, shift, t) : sim_p_at(s, shift, t, p.c.Patm);
        sim.push_back(y);
        // Measured minus simulated: adding a residual to sim at its own index gives the measured
        // sample back.
        res.push_back((thrust ? p.meas.F[i] : p.meas.p[i]) - y);
    }
}

}  // namespace

fit_pair resampled_pair(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v, std::size_t block,
                        pcg32& g) {
    fit_pair out = p;
    const curve_figures m = measured_figures(p);
    const sim_run s = simulate(case_with(p, k, f, v), p.m_prop, p.meas.F.empty());
    // The unchanged copy goes back before anything is drawn from g, so a failed pair uses up no
    // random numbers.
    if (!m.ok || !s.ok) return out;
    // The objective's window of this pair at v.
    const std::vector<fit_pair> one{p};
    // The pair stands alone at index 0 of `one`, so the per-case parameters must be renumbered for
    // window_at. With k = 2, a parameter of pair 2 now points to 0, and one of pair 0 to
    // held_out_index, where it cannot be taken for this pair's.
    fit_setup g1 = f;
    for (fit_param& q : g1.params)
        if (is_per_case(q.kind)) q.pair = q.pair == k ? 0 : held_out_index;
    const residual_window w = window_at(one, g1, v);
    const double shift = s.fig.t0 - m.t0;
    // A block of zero would leave i where it is and the loops below would not end.
    const std::size_t L = std::max<std::size_t>(1, block);
    std::vector<double> sim, res;
    // Thrust draws before pressure from the same generator; changing the order would change the
    // resamples a given seed produces.
    for (int ch = 0; ch < 2; ++ch) {
        const bool thrust = ch == 0;
        if ((thrust ? p.meas.F : p.meas.p).empty()) continue;
        channel_residuals(p, s, shift, thrust, w.first[0], w.last[0], sim, res);
        const std::size_t n = res.size();
        if (n == 0) continue;
        std::vector<double>& y = thrust ? out.meas.F : out.meas.p;
        for (std::size_t i = 0; i < n; i += L) {
            // The start is uniform over the window; the minimum keeps it a valid index even if the
            // product rounds up to n.
            const std::size_t b0 = std::min(static_cast<std::size_t>(uniform01(g) * static_cast<double>(n)), n - 1);
            // Blocks wrap around the window, so each residual is equally likely to be picked. With
            // n = 10, L = 4 and b0 = 8, the first four samples get residuals 8, 9, 0 and 1; the
            // last block is cut to two samples.
            for (std::size_t j = 0; j < L && i + j < n; ++j) y[w.first[0] + i + j] = sim[i + j] + res[(b0 + j) % n];
        }
        // The tare is the mean of the samples before ignition, noise and
        // all: an error of the whole curve that the residuals inside the
        // window do not carry. Each resample draws its own, the mean of
        // those samples resampled in the same blocks, and carries it.
        const std::size_t n0 = p.meas.tared ? std::min<std::size_t>(static_cast<std::size_t>(p.meas.tare_samples), y.size()) : 0;
        // One sample resampled is just itself and would add the same shift to each resample, not a
        // spread.
        if (n0 >= 2) {
            const double base = thrust ? 0.0 : p.c.Patm;
            // Read from the input pair, not from y, whose samples may already have been replaced
            // by the block loop above.
            const std::vector<double>& x = thrust ? p.meas.F : p.meas.p;
            double sum = 0;
            for (std::size_t i = 0; i < n0; i += L) {
                const std::size_t b0 = std::min(static_cast<std::size_t>(uniform01(g) * static_cast<double>(n0)), n0 - 1);
                for (std::size_t j = 0; j < L && i + j < n0; ++j) sum += x[(b0 + j) % n0] - base;
            }
            const double tare_error = sum / static_cast<double>(n0);
            // The shift goes over the whole curve, including the samples outside the window that
            // otherwise stay as measured.
            for (double& yi : y) yi -= tare_error;
        }
    }
    return out;
}

std::vector<fit_pair> resampled_pairs(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v,
                                      const std::vector<std::size_t>& block, uint64_t seed, uint64_t stream) {
    // One generator runs through all the pairs in turn, so a pair's draws depend on those before
    // it; block needs an entry for each pair.
    pcg32 g = pcg32_seeded(seed, stream);
    std::vector<fit_pair> out;
    for (std::size_t k = 0; k < pairs.size(); ++k) out.push_back(resampled_pair(pairs[k], k, f, v, block[k], g));
    return out;
}

std::size_t pair_block(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v) {
    const curve_figures m = measured_figures(p);
    const sim_run s = simulate(case_with(p, k, f, v), p.m_prop, p.meas.F.empty());
    // A failed pair counts as uncorrelated, which bootstrap turns into blocks of block_lengths
    // samples.
    if (!m.ok || !s.ok) return 1;
    const std::vector<fit_pair> one{p};
    fit_setup g1 = f;
    for (fit_param& q : g1.params)
        if (is_per_case(q.kind)) q.pair = q.pair == k ? 0 : held_out_index;
    // The same window as in resampled_pair, so that the length is measured on the residuals that
    // will be put back.
    const residual_window w = window_at(one, g1, v);
    std::vector<double> sim, res;
    std::size_t L = 1;
    for (int ch = 0; ch < 2; ++ch) {
        if ((ch == 0 ? p.meas.F : p.meas.p).empty()) continue;
        channel_residuals(p, s, s.fig.t0 - m.t0, ch == 0, w.first[0], w.last[0], sim, res);
        L = std::max(L, correlation_length(res));
    }
    return L;
}

predicted measured_prediction(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v,
                              std::size_t block, uint64_t seed, uint64_t stream) {
    pcg32 g = pcg32_seeded(seed, stream);
    const fit_pair q = resampled_pair(p, k, f, v, block, g);
    // The resampled curves go through the same reading as real ones, so noise moves a peak or a
    // burn end here as it does there.
    const curve_figures m = measured_figures(q);
    predicted out;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out.I = m.ok && m.has_F ? m.I : nan;
    out.p_peak = m.ok && m.has_p ? m.p_peak : nan;
    out.burn_time = m.ok ? m.burn_time : nan;
    return out;
}

bootstrap_result bootstrap(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& best,
                           int resamples, const std::vector<fit_pair>& held) {
    bootstrap_result out;
    out.resamples = resamples;
    if (resamples <= 0 || best.empty()) return out;
    // The correlation length of each pair: the longer of its channels'.
    for (std::size_t k = 0; k < pairs.size(); ++k) out.block.push_back(block_lengths * pair_block(pairs[k], k, f, best));
    std::vector<std::size_t> held_block;
    for (const fit_pair& h : held) held_block.push_back(block_lengths * pair_block(h, held_out_index, f, best));
    // Each resample refitted from the fitted values, one start, no Jacobian.
    fit_setup g = f;
    // g serves the refits only; the resampling keeps f. One job per refit, because the resamples
    // themselves are already spread over the threads.
    g.starts = 1;
    g.jobs = 1;
    g.jacobian = false;
    // best must hold one value for each parameter, in the order of f.params.
    for (std::size_t i = 0; i < g.params.size(); ++i) g.params[i].start = best[i];
    const std::size_t nb = static_cast<std::size_t>(resamples);
    // Sized before any thread starts, so that no thread moves the storage another is writing to.
    std::vector<std::vector<double>> values(nb);
    std::vector<std::vector<predicted>> figures(nb);
    std::vector<int> evaluations(nb, 0);
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (;;) {
            const std::size_t b = next.fetch_add(1);
            if (b >= nb) return;
            const std::vector<fit_pair> rp = resampled_pairs(pairs, f, best, out.block, f.seed, 1000 + b);
            const fit_result r = run_fit(rp, g, nullptr);
            evaluations[b] = r.evaluations;
            values[b] = r.value;
            // The figures as each firing would measure them, from a stream of their own.
            for (std::size_t k = 0; k < pairs.size(); ++k)
                figures[b].push_back(measured_prediction(pairs[k], k, f, r.value, out.block[k], f.seed, 1000000 + 1000 * b + k));
            // Held pairs continue the stream numbers after the fitted ones: with 3 pairs, b = 2
            // and h = 0 the stream is 1002003. The step of 1000 keeps resamples apart as long as
            // fitted and held pairs together number at most 1000.
            for (std::size_t h = 0; h < held.size(); ++h)
                figures[b].push_back(measured_prediction(held[h], held_out_index, f, r.value, held_block[h], f.seed,
                                                         1000000 + 1000 * b + pairs.size() + h));
        }
    };
    const unsigned jobs = std::min<unsigned>(job_count(f.jobs), static_cast<unsigned>(nb));
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread works too.
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();

    // In resample order: the same intervals for any number of threads.
    const std::size_t np = best.size();
    std::vector<std::vector<double>> by_param(np);
    const std::size_t nf = pairs.size() + held.size();
    std::vector<std::vector<double>> I(nf), pk(nf), bt(nf);
    for (std::size_t b = 0; b < nb; ++b) {
        // The evaluations of failed refits are counted as well, since they were spent.
        out.evaluations += evaluations[b];
        bool finite = values[b].size() == np;
        for (double x : values[b]) finite = finite && std::isfinite(x);
        if (!finite) {
            ++out.failed;
            continue;
        }
        for (std::size_t i = 0; i < np; ++i) by_param[i].push_back(values[b][i]);
        // A figure the firing does not measure (thrust or pressure not
        // given), or a trace without ignition, gives no sample.
        for (std::size_t k = 0; k < nf && k < figures[b].size(); ++k) {
            // Each figure is tested on its own, so one firing's three lists can differ in length;
            // an empty list ends as a NaN interval.
            if (std::isfinite(figures[b][k].I)) I[k].push_back(figures[b][k].I);
            if (std::isfinite(figures[b][k].p_peak)) pk[k].push_back(figures[b][k].p_peak);
            if (std::isfinite(figures[b][k].burn_time)) bt[k].push_back(figures[b][k].burn_time);
        }
    }
    if (out.failed == resamples) return out;
    for (std::size_t i = 0; i < np; ++i) {
        double lo = 0, hi = 0;
        value_bounds(f, best, i, lo, hi);
        const param_kind k = f.params[i].kind;
        // These kinds are reflected as ratios, the others as differences.
        const bool ratio = k == param_kind::a || k == param_kind::table_a || k == param_kind::v_spread;
        out.value.push_back(basic_interval(interval_95(by_param[i]), best[i], ratio, lo, hi));
    }
    for (std::size_t k = 0; k < nf; ++k) {
        out.I.push_back(interval_95(I[k]));
        out.p_peak.push_back(interval_95(pk[k]));
        out.burn_time.push_back(interval_95(bt[k]));
    }
    out.ok = true;
    return out;
}
