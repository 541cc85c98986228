#include "fit/bootstrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "draws/pcg32.h"

std::size_t correlation_length(const std::vector<double>& r) {
    const std::size_t n = r.size();
    if (n < 4) return 1;
    double mean = 0;
    for (double x : r) mean += x;
    mean /= static_cast<double>(n);
    double c0 = 0;
    for (double x : r) c0 += (x - mean) * (x - mean);
    if (!(c0 > 0)) return 1;
    const double e_inv = 0.36787944117144233;   // 1/e
    for (std::size_t lag = 1; lag <= n / 4; ++lag) {
        double c = 0;
        for (std::size_t i = 0; i + lag < n; ++i) c += (r[i] - mean) * (r[i + lag] - mean);
        if (c / c0 < e_inv) return lag;
    }
    return n / 4;
}

interval interval_95(std::vector<double> x) {
    interval out;
    if (x.empty()) return out;
    std::sort(x.begin(), x.end());
    auto q = [&](double p) {
        const double at = p * static_cast<double>(x.size() - 1);
        const std::size_t i = static_cast<std::size_t>(at);
        if (i + 1 >= x.size()) return x.back();
        const double w = at - static_cast<double>(i);
        return x[i] + w * (x[i + 1] - x[i]);
    };
    out.lo = q(0.025);
    out.hi = q(0.975);
    return out;
}

predicted predicted_of(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v) {
    predicted out;
    const sim_run s = simulate(case_with(p, k, f, v), p.m_prop, p.meas.F.empty());
    if (!s.ok) {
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
    for (std::size_t i = first; i <= last && i < p.meas.t.size(); ++i) {
        const double t = p.meas.t[i];
        const double y = thrust ? sim_F_at(s, shift, t) : sim_p_at(s, shift, t, p.c.Patm);
        sim.push_back(y);
        res.push_back((thrust ? p.meas.F[i] : p.meas.p[i]) - y);
    }
}

}  // namespace

std::vector<fit_pair> resampled_pairs(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& v,
                                      const std::vector<std::size_t>& block, uint64_t seed, uint64_t stream) {
    pcg32 g = pcg32_seeded(seed, stream);
    const residual_window w = window_at(pairs, f, v);
    std::vector<fit_pair> out = pairs;
    std::vector<double> sim, res;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const fit_pair& p = pairs[k];
        const curve_figures m = measured_figures(p);
        const sim_run s = simulate(case_with(p, k, f, v), p.m_prop, p.meas.F.empty());
        if (!m.ok || !s.ok) continue;
        const double shift = s.fig.t0 - m.t0;
        const std::size_t L = std::max<std::size_t>(1, block[k]);
        for (int ch = 0; ch < 2; ++ch) {
            const bool thrust = ch == 0;
            if ((thrust ? p.meas.F : p.meas.p).empty()) continue;
            channel_residuals(p, s, shift, thrust, w.first[k], w.last[k], sim, res);
            const std::size_t n = res.size();
            if (n == 0) continue;
            std::vector<double>& y = thrust ? out[k].meas.F : out[k].meas.p;
            for (std::size_t i = 0; i < n; i += L) {
                const std::size_t b0 = std::min(static_cast<std::size_t>(uniform01(g) * static_cast<double>(n)), n - 1);
                for (std::size_t j = 0; j < L && i + j < n; ++j) y[w.first[k] + i + j] = sim[i + j] + res[(b0 + j) % n];
            }
        }
    }
    return out;
}

bootstrap_result bootstrap(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& best,
                           int resamples) {
    bootstrap_result out;
    out.resamples = resamples;
    if (resamples <= 0 || best.empty()) return out;
    // The correlation length of each pair: the longer of its channels'.
    const residual_window w = window_at(pairs, f, best);
    std::vector<double> sim, res;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const fit_pair& p = pairs[k];
        const curve_figures m = measured_figures(p);
        const sim_run s = simulate(case_with(p, k, f, best), p.m_prop, p.meas.F.empty());
        std::size_t L = 1;
        if (m.ok && s.ok)
            for (int ch = 0; ch < 2; ++ch) {
                if ((ch == 0 ? p.meas.F : p.meas.p).empty()) continue;
                channel_residuals(p, s, s.fig.t0 - m.t0, ch == 0, w.first[k], w.last[k], sim, res);
                L = std::max(L, correlation_length(res));
            }
        out.block.push_back(L);
    }
    // Each resample refitted from the fitted values, one start, no Jacobian.
    fit_setup g = f;
    g.starts = 1;
    g.jobs = 1;
    g.jacobian = false;
    for (std::size_t i = 0; i < g.params.size(); ++i) g.params[i].start = best[i];
    const std::size_t nb = static_cast<std::size_t>(resamples);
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
            for (std::size_t k = 0; k < pairs.size(); ++k) figures[b].push_back(predicted_of(pairs[k], k, f, r.value));
        }
    };
    const unsigned jobs = std::min<unsigned>(job_count(f.jobs), static_cast<unsigned>(nb));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();

    // In resample order: the same intervals for any number of threads.
    const std::size_t np = best.size();
    std::vector<std::vector<double>> by_param(np);
    std::vector<std::vector<double>> I(pairs.size()), pk(pairs.size()), bt(pairs.size());
    for (std::size_t b = 0; b < nb; ++b) {
        out.evaluations += evaluations[b];
        bool finite = values[b].size() == np;
        for (double x : values[b]) finite = finite && std::isfinite(x);
        for (const predicted& q : figures[b])
            finite = finite && std::isfinite(q.I) && std::isfinite(q.p_peak) && std::isfinite(q.burn_time);
        if (!finite) {
            ++out.failed;
            continue;
        }
        for (std::size_t i = 0; i < np; ++i) by_param[i].push_back(values[b][i]);
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            I[k].push_back(figures[b][k].I);
            pk[k].push_back(figures[b][k].p_peak);
            bt[k].push_back(figures[b][k].burn_time);
        }
    }
    if (out.failed == resamples) return out;
    for (std::size_t i = 0; i < np; ++i) out.value.push_back(interval_95(by_param[i]));
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        out.I.push_back(interval_95(I[k]));
        out.p_peak.push_back(interval_95(pk[k]));
        out.burn_time.push_back(interval_95(bt[k]));
    }
    out.ok = true;
    return out;
}
