#include "fit/fit_auto.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <thread>

#include "fit/bootstrap.h"
#include "physics/exact_math.h"
#include "report/console.h"
#include "report/number_text.h"

namespace {

// A setting line added at the end of a case file, in its own line ends.
void add_setting_line(std::string& text, const std::string& line) {
    const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    if (!text.empty() && text.back() != '\n') text += nl;
    text += line + nl;
}

// Erosive burning and flame spread run station by station along the port: a
// grain of one station gets auto_stations.
void give_stations(fit_pair& p) {
    if (static_cast<int64_t>(p.c.segments) * p.c.stations >= 2) return;
    p.c.stations = auto_stations;
    add_setting_line(p.case_text, "+stations " + std::to_string(auto_stations));
}

enum class effect { erosive, ignition, throat, temperature };

struct effect_row {
    effect e;
    const char* param;      // the value fitted
    const char* setting;
    // Where the case does not have the effect (or has it at 0), it starts
    // here: a value that changes the motor little, from which the fit moves
    // it as far as the firings ask.
    double start;
    // The values each trial of the effect is searched from: the start, and
    // two more across the range the firings can ask for.
    double starts[3];
};
constexpr std::size_t trial_starts = 3;

// In the order they are tried: the effects that shape the early peak and
// the rise first, then the slow change of the throat, then the grain's temperature.
const effect_row effect_rows[] = {
    // The low end of published fits: a weak erosive rate.
    {effect::erosive, "alpha", "+erosive", 1e-6, {1e-6, 1e-5, 3e-5}},
    // A fast spread: a 0.1 m grain lit in 5 ms.
    {effect::ignition, "v_spread", "+ignition", 20.0, {20.0, 5.0, 80.0}},
    // 1 um/s: a throat that grows by a few um over a burn.
    {effect::throat, "throat_erosion", "+throat_erosion", 1e-6, {1e-6, 1e-5, 1e-4}},
    // 0.1 %/K, the low end of measured sensitivities.
    {effect::temperature, "sigma_p", "+grain_temperature", 1e-3, {1e-3, 3e-3, 1e-4}},
};

param_kind effect_kind(effect e) {
    switch (e) {
    case effect::erosive: return param_kind::alpha;
    case effect::ignition: return param_kind::v_spread;
    case effect::throat: return param_kind::throat_erosion;
    case effect::temperature: return param_kind::sigma_p;
    }
    return param_kind::alpha;
}

bool has_effect(const case_input& c, effect e) {
    switch (e) {
    case effect::erosive: return c.erosive;
    case effect::ignition: return c.ignition;
    case effect::throat: return c.throat_erosion;
    case effect::temperature: return c.grain_temperature;
    }
    return false;
}

// Why the effect cannot be tried on these pairs ("" when it can).
std::string not_applicable(const std::vector<fit_pair>& pairs, effect e) {
    for (const fit_pair& p : pairs) {
        if ((e == effect::erosive || e == effect::ignition) && !takes_stations(p.c.grao))
            return "grain type " + std::to_string(p.c.grao) + " of " + p.case_path + " takes no axial stations";
        if (e == effect::temperature && !p.c.grain_temperature)
            return p.case_path + " gives no grain temperature (+grain_temperature)";
    }
    if (e == effect::temperature) {
        bool differ = false;
        for (const fit_pair& p : pairs) differ = differ || p.c.T_grain != pairs[0].c.T_grain;
        if (!differ) return "every firing's grain is at " + free_form(pairs[0].c.T_grain) + " C";
    }
    return {};
}

// The effect switched on in every case that does not have it, from its
// start value (a case that has it at 0 starts there too).
void switch_on(std::vector<fit_pair>& pairs, const effect_row& row) {
    for (fit_pair& p : pairs) {
        case_input& c = p.c;
        switch (row.e) {
        case effect::erosive:
            if (!c.erosive) {
                give_stations(p);
                c.erosive = true;
                c.erosive_beta = 53;
                add_setting_line(p.case_text, "+erosive " + free_form(row.start));
            }
            if (!(c.erosive_alpha > 0)) c.erosive_alpha = row.start;
            break;
        case effect::ignition:
            if (!c.ignition) {
                give_stations(p);
                c.ignition = true;
                c.t_ign = 0;
                c.m_ign = 0;
                add_setting_line(p.case_text, "+ignition 0 " + free_form(row.start));
            }
            if (!(c.v_spread > 0)) c.v_spread = row.start;
            break;
        case effect::throat:
            if (!c.throat_erosion) {
                c.throat_erosion = true;
                c.erosion_p_ref = 0;
                add_setting_line(p.case_text, "+throat_erosion " + free_form(row.start));
            }
            if (!(c.erosion_rate > 0)) c.erosion_rate = row.start;
            break;
        case effect::temperature:
            if (!(c.sigma_p > 0)) c.sigma_p = row.start;
            break;
        }
    }
}

// The number of curves the objective compares.
std::size_t curve_count(const std::vector<fit_pair>& pairs) {
    std::size_t n = 0;
    for (const fit_pair& p : pairs) n += (p.meas.F.empty() ? 0 : 1) + (p.meas.p.empty() ? 0 : 1);
    return n;
}

constexpr int max_restarts = 4;
constexpr double restart_gain = 1e-3;

void copy_options(fit_setup& f, const fit_setup& options) {
    f.starts = options.starts;
    f.jobs = options.jobs;
    f.seed = options.seed;
    // A simplex in more dimensions needs more steps: 100 per value, and at
    // least the limit of any fit.
    f.max_evaluations = std::max(options.max_evaluations, 100 * static_cast<int>(f.params.size()));
    f.xtol_rel = options.xtol_rel;
    f.fd_step = options.fd_step;
}

// Each value of g starts where the same value of the model before ended.
void warm_start(fit_setup& g, const fit_setup& f, const std::vector<double>& v) {
    for (fit_param& q : g.params)
        for (std::size_t i = 0; i < f.params.size() && i < v.size(); ++i)
            if (f.params[i].kind == q.kind && f.params[i].pair == q.pair) q.start = v[i];
}

std::string left(const std::string& s, std::size_t w) { return s.size() >= w ? s + " " : s + std::string(w - s.size(), ' '); }

std::string trimmed(std::string s) {
    const std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? s : s.substr(b);
}

// The model's figures from its search.
void describe(auto_model& m, const fit_result& r, const fit_setup& g, std::size_t curves) {
    m.tried = true;
    m.objective = r.objective_end;
    m.values = g.params.size();
    m.rms = 100 * std::sqrt(r.objective_end / static_cast<double>(curves));
}

// A model searched from g's starts, then again from its end with a fresh
// simplex until a search gains less than 0.1 %: a search that ends on its
// evaluation limit has not always reached the bottom of a long valley (a
// against alpha), and a model is not to be kept for the steps the model
// before it did not get. `evaluations` counts every search.
fit_result search_model(const std::vector<fit_pair>& ps, const fit_setup& g, int& evaluations) {
    fit_result r = run_fit(ps, g, nullptr);
    evaluations += r.evaluations;
    for (int again = 0; again < max_restarts; ++again) {
        fit_setup h = g;
        h.starts = 1;
        warm_start(h, g, r.value);
        const fit_result next = run_fit(ps, h, nullptr);
        evaluations += next.evaluations;
        const bool better = next.objective_end < r.objective_end * (1 - restart_gain);
        if (next.objective_end < r.objective_end) r = next;
        if (!better) break;
    }
    return r;
}

// A trial model searched from each start value of its effect, in parallel,
// the rest of its values where the model before it ended: the effect's
// valley is long (a faster erosive rate early against a slower a), and a
// search from one end of it can settle on a step of the objective short of
// the bottom. The best (the first of equals, in the order of the starts) is
// kept, so that the result does not depend on the threads.
fit_result search_trial(const std::vector<fit_pair>& ps, fit_setup& g, const effect_row& row, unsigned jobs, int& evaluations) {
    constexpr std::size_t n = trial_starts;
    fit_setup gs[n];
    fit_result results[n];
    int counts[n] = {};
    for (std::size_t j = 0; j < n; ++j) {
        gs[j] = g;
        for (fit_param& q : gs[j].params)
            if (q.kind == effect_kind(row.e)) q.start = row.starts[j];
    }
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (;;) {
            const std::size_t j = next.fetch_add(1);
            if (j >= n) return;
            results[j] = search_model(ps, gs[j], counts[j]);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < std::min<unsigned>(job_count(jobs), n); ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    std::size_t best = 0;
    for (std::size_t j = 0; j < n; ++j) {
        evaluations += counts[j];
        if (results[j].objective_end < results[best].objective_end) best = j;
    }
    g = gs[best];
    return results[best];
}

}  // namespace

double information_criterion(double J, std::size_t k, double n_eff) {
    // Natural logarithms, through the program's own decimal one.
    constexpr double ln10 = 2.302585092994046;
    return n_eff * (ln10 * qm::log10(J)) + static_cast<double>(k) * (ln10 * qm::log10(n_eff));
}

auto_result fit_auto(const std::vector<fit_pair>& pairs, const fit_setup& options, std::FILE* progress) {
    auto_result a;
    a.pairs = pairs;
    bool table = false, both = false;
    for (const fit_pair& p : pairs) {
        table = table || p.c.tab_pq == 1;
        both = both || (!p.meas.F.empty() && !p.meas.p.empty());
    }
    // Et and Cd move a curve together: only a firing that measures both
    // thrust and pressure tells them apart.
    std::string list = std::string("a") + (table ? "" : ",n") + ",Et" + (both ? ",Cd" : "");
    fit_setup f = fit_setup_of(a.pairs, list, a.error);
    if (!a.error.empty()) return a;
    copy_options(f, options);
    f.jacobian = false;
    const std::size_t curves = curve_count(pairs);

    auto_model base;
    base.list = list;
    if (progress != nullptr) {
        std::fprintf(progress, "queima-fit: auto: fitting %s (%zu values)\n", base.list.c_str(), f.params.size());
        std::fflush(progress);
    }
    fit_result r = search_model(a.pairs, f, a.evaluations);
    describe(base, r, f, curves);
    // The effective samples, from this first model's residuals.
    const residual_window w = window_at(a.pairs, f, r.value);
    for (std::size_t k = 0; k < a.pairs.size(); ++k) {
        const fit_pair& p = a.pairs[k];
        const std::size_t L = pair_block(p, k, f, r.value);
        const std::size_t m = (w.last[k] - w.first[k] + 1) * ((p.meas.F.empty() ? 0 : 1) + (p.meas.p.empty() ? 0 : 1));
        a.corr_length.push_back(L);
        a.samples += m;
        a.n_eff += static_cast<double>(m) / static_cast<double>(L);
    }
    base.criterion = information_criterion(base.objective, base.values, a.n_eff);
    base.kept = true;
    a.models.push_back(base);
    std::vector<double> value = r.value;
    double criterion = base.criterion;
    if (progress != nullptr)
        std::fprintf(progress, "queima-fit: auto: %zu samples, %s effective (correlation length %zu samples of the first pair)\n",
                     a.samples, free_form(a.n_eff).c_str(), a.corr_length.empty() ? 1 : a.corr_length[0]);

    for (const effect_row& row : effect_rows) {
        auto_model m;
        m.effect = std::string(row.param) + " (" + row.setting + ")";
        m.list = list + "," + row.param;
        m.why = not_applicable(a.pairs, row.e);
        if (!m.why.empty()) {
            a.models.push_back(m);
            continue;
        }
        std::vector<fit_pair> trial = a.pairs;
        switch_on(trial, row);
        std::string error;
        fit_setup g = fit_setup_of(trial, m.list, error);
        if (!error.empty()) {
            m.why = error;
            a.models.push_back(m);
            continue;
        }
        copy_options(g, options);
        g.jacobian = false;
        // From the model before it, with the effect at each of its start
        // values: at the first the new model is at least as good as the
        // old, and its valley is the old one's. (The Latin hypercube's
        // corners, a throat eroding by 1 mm/s or a spread of 0.5 m/s, are
        // long runs far from it; the kept model gets every start again below.)
        g.starts = 1;
        warm_start(g, f, value);
        if (progress != nullptr) {
            std::fprintf(progress, "queima-fit: auto: fitting %s (%zu values)\n", m.list.c_str(), g.params.size());
            std::fflush(progress);
        }
        const fit_result t = search_trial(trial, g, row, options.jobs, a.evaluations);
        describe(m, t, g, curves);
        m.criterion = information_criterion(m.objective, m.values, a.n_eff);
        m.kept = std::isfinite(m.criterion) && m.criterion < criterion;
        if (progress != nullptr) {
            std::fprintf(progress, "queima-fit: auto: %s: criterion %s against %s: %s\n", m.list.c_str(),
                         free_form(m.criterion).c_str(), free_form(criterion).c_str(), m.kept ? "kept" : "not kept");
            std::fflush(progress);
        }
        if (m.kept) {
            bool was_on = true;
            for (const fit_pair& p : a.pairs) was_on = was_on && has_effect(p.c, row.e);
            if (!was_on) a.switched_on.push_back(row.setting);
            a.pairs = std::move(trial);
            f = g;
            value = t.value;
            criterion = m.criterion;
            list = m.list;
        }
        a.models.push_back(m);
    }
    // The kept model, to be fitted again as any --fit LIST, from where it ended.
    std::string error;
    a.setup = fit_setup_of(a.pairs, list, error);
    copy_options(a.setup, options);
    a.setup.jacobian = options.jacobian;
    warm_start(a.setup, f, value);
    return a;
}

fit_pair held_out_for(const fit_pair& p, const auto_result& a) {
    fit_pair h = p;
    for (const std::string& s : a.switched_on)
        if (s == "+erosive" && takes_stations(h.c.grao)) {
            std::vector<fit_pair> one{h};
            switch_on(one, effect_rows[0]);
            h = std::move(one[0]);
        }
    return h;
}

std::string auto_report_text(const auto_result& a) {
    std::string out = latin1("\n::: MODELOS TENTADOS (--fit auto) :::\n\n");
    std::string lengths;
    for (std::size_t k = 0; k < a.corr_length.size(); ++k) lengths += (k > 0 ? ", " : "") + std::to_string(a.corr_length[k]);
    out += latin1("Critério de informação bayesiano BIC = n_ef ln(J) + k ln(n_ef): J o objetivo, k o número de valores\n"
                  "ajustados, n_ef as amostras efetivas: ")
           + std::to_string(a.samples) + latin1(" amostras divididas pelo comprimento de correlação dos resíduos\n"
                                                "do primeiro modelo (")
           + lengths + latin1(" amostras por par), n_ef = ") + free_form(a.n_eff)
           + latin1(". Cada efeito entra quando o critério cai.\n\n");
    out += left("Efeito", 34) + left("Modelo", 40) + "     RMS (%)       BIC  Valores  Mantido\n";
    for (const auto_model& m : a.models) {
        out += left(m.effect.empty() ? "-" : m.effect, 34);
        if (!m.tried) {
            out += latin1("não tentado: ") + m.why + "\n";
            continue;
        }
        out += left(m.list, 40) + fixed_form(m.rms, 12, 4) + fixed_form(m.criterion, 10, 1) + integer_form(static_cast<int64_t>(m.values), 9)
               + latin1(m.kept ? "  sim" : "  não") + "\n";
    }
    return out;
}

std::vector<std::string> auto_lines(const auto_result& a) {
    std::vector<std::string> out;
    for (const auto_model& m : a.models) {
        const std::string head = "model " + (m.effect.empty() ? m.list : "+ " + m.effect);
        if (!m.tried) {
            out.push_back(head + ": not tried: " + m.why);
            continue;
        }
        out.push_back(head + ": RMS " + trimmed(fixed_form(m.rms, 12, 4)) + " %, criterion " + trimmed(fixed_form(m.criterion, 12, 1))
                      + ", " + std::to_string(m.values) + " values: " + (m.effect.empty() ? "the first model" : m.kept ? "kept" : "not kept"));
    }
    return out;
}
