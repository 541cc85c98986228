// Labels are written here in UTF-8 and turned into the ISO-8859-1 bytes of
// the fit report; values in its E 15.4 form.
#include "fit/cross_validate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "report/console.h"
#include "report/health.h"
#include "report/number_text.h"

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Text wider than w is returned whole: the columns shift but nothing is cut. Widths count bytes,
// so accented labels must pass through latin1 first; "não" is 4 bytes in UTF-8 but 3 after it.
std::string right(const std::string& s, std::size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }

// E 15.4 without its leading blanks, for a value inside a sentence.
std::string short_e(double v) {
    const std::string s = e_form(v, 15, 4);
    // In a string of blanks the search gives npos; the minimum turns that into an empty result
    // where substr would otherwise throw.
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// The dash fills 15 characters like a number, which keeps the columns aligned.
std::string value_text(double v) { return std::isnan(v) ? std::string(14, ' ') + "-" : e_form(v, 15, 4); }

// The measured figures of a comparison, NaN where the firing does not give them.
double measured_I(const comparison& c) { return c.meas.ok && c.meas.has_F ? c.meas.I : nan_value; }
double measured_p_peak(const comparison& c) { return c.meas.ok && c.meas.has_p ? c.meas.p_peak : nan_value; }
// Unlike impulse and peak pressure, this needs no particular channel, only measured figures that
// are ok.
double measured_burn_time(const comparison& c) { return c.meas.ok ? c.meas.burn_time : nan_value; }

// Takes the three-way result of inside: -1 for no comparison, 0 for outside, 1 for inside.
std::string inside_text(int in) { return in < 0 ? "-" : in > 0 ? "sim" : latin1("não"); }

// scale applies to the measured value, the prediction and both ends of the interval alike: with
// 1e-5, 6.5e6 Pa prints as 65 bar. When sim is false, pred is not read into the text at all.
std::string figure_text(const char* what, double meas, double pred, bool sim, const interval* in, double scale, const char* unit) {
    std::string t = std::string(what) + " measured " + (std::isnan(meas) ? std::string("-") : free_form(meas * scale))
                    + ", predicted " + (sim ? free_form(pred * scale) : std::string("-"));
    if (in != nullptr) t += " (95 % " + free_form(in->lo * scale) + " to " + free_form(in->hi * scale) + ")";
    return t + " " + unit;
}

std::string padded(std::string s, std::size_t w) {
    if (s.size() < w) s.append(w - s.size(), ' ');
    return s;
}

}  // namespace

// Runs the pair twice, with its case as given and with the fitted values put in, and compares both
// with the same measurement. held_out_index keeps the per-case values of the fitted pairs away
// from this one.
held_prediction predict_held_out(const fit_pair& h, const fit_setup& f, const std::vector<double>& v) {
    held_prediction out;
    out.before = simulate(h.c, h.m_prop, h.meas.F.empty());
    out.after = simulate(case_with(h, held_out_index, f, v), h.m_prop, h.meas.F.empty());
    out.cb = compare(h, out.before);
    out.ca = compare(h, out.after);
    return out;
}

std::string held_out_figures_text(const comparison& ca, const sim_run& after, const interval* I, const interval* p_peak,
                                  const interval* burn_time) {
    // A failed simulation blanks the three predicted figures; the RMS values are judged by their
    // own NaN.
    const bool sim = after.ok;
    return figure_text("impulse", measured_I(ca), after.fig.I, sim, I, 1, "N s") + "; "
           + figure_text("peak pressure", measured_p_peak(ca), after.fig.p_peak, sim, p_peak, 1e-5, "bar") + "; "
           + figure_text("burn time", measured_burn_time(ca), after.fig.burn_time, sim, burn_time, 1, "s") + "; RMS thrust "
           + (std::isnan(ca.rms_F) ? std::string("-") : free_form(ca.rms_F)) + " %, pressure "
           + (std::isnan(ca.rms_p) ? std::string("-") : free_form(ca.rms_p)) + " %";
}

int inside(double measured, const interval* ci) {
    // -1 means that no comparison is possible, which must stay apart from 0, a measured value
    // outside. The ends count as inside: 100 against 95 to 100 gives 1.
    if (ci == nullptr || std::isnan(measured) || std::isnan(ci->lo) || std::isnan(ci->hi)) return -1;
    return measured >= ci->lo && measured <= ci->hi ? 1 : 0;
}

namespace {

// The held-out pair's figures come after those of the pairs fitted.
const interval* held_interval(const cv_fold& f, const std::vector<interval>& v) {
    // The last entry is the held-out pair because cross_validate hands bootstrap exactly one. The
    // pointer leads into the fold's own vector, so it must not outlive the fold; null stands for
    // no interval.
    return f.ok && f.boot.ok && !v.empty() ? &v.back() : nullptr;
}

}  // namespace

const interval* cv_fold::I() const { return held_interval(*this, boot.I); }
const interval* cv_fold::p_peak() const { return held_interval(*this, boot.p_peak); }
const interval* cv_fold::burn_time() const { return held_interval(*this, boot.burn_time); }

// Makes one fold for each pair, in order. A fold that cannot be set up or fitted is still stored,
// with its error, so the reports can name the reason beside the pair.
cross_validation cross_validate(const std::vector<fit_pair>& pairs, const std::string& list, const fit_setup& options,
                                int resamples, std::FILE* progress) {
    cross_validation out;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        cv_fold fold;
        fold.held = k;
        std::vector<fit_pair> others;
        for (std::size_t j = 0; j < pairs.size(); ++j)
            if (j != k) others.push_back(pairs[j]);
        if (progress != nullptr) {
            std::fprintf(progress, "queima-fit: cross-validation: %s held out (%zu of %zu), fitted on the other %zu\n",
                         pairs[k].firing_path.c_str(), k + 1, pairs.size(), others.size());
            std::fflush(progress);
        }
        // The setup is built anew from the remaining pairs, because leaving one out renumbers
        // those after it: without pair 1, pair 2 becomes index 1. From options, only the settings
        // copied below and fix_n are taken.
        fold.setup = fit_setup_of(others, list, fold.error, options.fix_n);
        if (!fold.error.empty()) {
            out.folds.push_back(std::move(fold));
            continue;
        }
        fold.setup.starts = options.starts;
        fold.setup.jobs = options.jobs;
        fold.setup.seed = options.seed;
        fold.setup.max_evaluations = options.max_evaluations;
        fold.setup.jacobian = false;   // the fold gives a prediction, not sigma
        // A single run on the remaining pairs; its values feed the bootstrap and the prediction
        // below, so the held-out firing has no part in them.
        fold.fit = run_fit(others, fold.setup, nullptr);
        out.evaluations += fold.fit.evaluations;
        // One value that is not finite ends the fold here, before it can reach the bootstrap or a
        // simulation.
        bool finite = std::isfinite(fold.fit.objective_end);
        for (const double v : fold.fit.value) finite = finite && std::isfinite(v);
        if (!finite) {
            fold.error = "the fit of the other pairs gave no finite values";
            out.folds.push_back(std::move(fold));
            continue;
        }
        // Must be set before the inside calls below: the interval accessors return null while ok
        // is false, and each comparison would come out as -1.
        fold.ok = true;
        fold.hits = bound_hits(fold.setup, fold.fit.value);
        if (resamples > 0) {
            // With resamples at 0 boot keeps its defaults, its ok stays false, and the fold has a
            // prediction without intervals.
            fold.boot = bootstrap(others, fold.setup, fold.fit.value, resamples, {pairs[k]});
            out.evaluations += fold.boot.evaluations;
        }
        fold.pred = predict_held_out(pairs[k], fold.setup, fold.fit.value);
        // Needs both boot and pred filled, hence its place after them.
        fold.in_I = inside(measured_I(fold.pred.ca), fold.I());
        fold.in_p_peak = inside(measured_p_peak(fold.pred.ca), fold.p_peak());
        fold.in_burn_time = inside(measured_burn_time(fold.pred.ca), fold.burn_time());
        out.folds.push_back(std::move(fold));
    }
    return out;
}

// pairs must be the list cv was made from, in the same order, since each fold finds its names
// through the index held.
std::string cross_validation_report_text(const std::vector<fit_pair>& pairs, const cross_validation& cv) {
    std::string out;
    out += latin1("\n::: VALIDAÇÃO CRUZADA :::\n\n");
    out += latin1("Cada par, por sua vez, fica fora do ajuste: os outros são ajustados com as mesmas opções (valores,\n"
                  "partidas, reamostras, semente) e o que ficou fora é previsto com os valores ajustados; os valores de\n"
                  "cada caso (Cd), que o ajuste não conhece para ele, são os do próprio caso. \"no IC\": o valor medido\n"
                  "está no IC 95% do bootstrap da previsão (do que o ensaio mediria).\n\n");
    std::size_t w = std::string("Ensaio fora do ajuste").size();
    // The first column grows to the longest path, so that long names do not push their figures out
    // of line.
    for (const cv_fold& f : cv.folds) w = std::max(w, pairs[f.held].firing_path.size());
    // The two blanks after the first heading match the "= " that follows each path in the rows.
    out += padded(latin1("Ensaio fora do ajuste"), w) + "  " + right("I medido", 15) + right("I previsto", 15) + right("no IC", 6)
           + right(latin1("pmax medida"), 15) + right("pmax prevista", 15) + right("no IC", 6) + right("tq medido", 15)
           + right("tq previsto", 15) + right("no IC", 6) + right("RMS empuxo", 15) + right(latin1("RMS pressão"), 15)
           + right(latin1("saúde"), 8) + "\n";
    // One counter for each of impulse, peak pressure and burn time. n_known counts the folds with
    // a comparison, so a firing without thrust lowers the total for impulse and does not count as
    // a miss.
    int n_in[3] = {0, 0, 0}, n_known[3] = {0, 0, 0};
    for (const cv_fold& f : cv.folds) {
        const comparison& ca = f.pred.ca;
        // Both the fit and the simulation after it must have worked; otherwise the predicted
        // columns show a dash and not the contents of an unfilled result.
        const bool sim = f.ok && f.pred.after.ok;
        out += padded(pairs[f.held].firing_path, w) + "= ";
        out += value_text(measured_I(ca)) + value_text(sim ? f.pred.after.fig.I : nan_value) + right(inside_text(f.in_I), 6);
        // A missing pressure is NaN and stays NaN through the scaling to bar, so value_text still
        // prints the dash.
        out += value_text(measured_p_peak(ca) * 1e-5) + value_text(sim ? f.pred.after.fig.p_peak * 1e-5 : nan_value)
               + right(inside_text(f.in_p_peak), 6);
        out += value_text(measured_burn_time(ca)) + value_text(sim ? f.pred.after.fig.burn_time : nan_value)
               + right(inside_text(f.in_burn_time), 6);
        out += value_text(f.ok ? ca.rms_F : nan_value) + value_text(f.ok ? ca.rms_p : nan_value);
        out += "  " + (f.ok ? health_flags(f.pred.after.warnings) : std::string("-")) + "\n";
        const int in[3] = {f.in_I, f.in_p_peak, f.in_burn_time};
        for (int i = 0; i < 3; ++i)
            if (in[i] >= 0) {
                ++n_known[i];
                // in[i] is 0 or 1 here, so the sum is the number of hits: results 1, 0 and -1 over
                // three folds give "1 de 2".
                n_in[i] += in[i];
            }
    }
    out += latin1("Unidades: I em N.s, pmax (absoluta) em bar, tq (tempo de queima) em s, RMS em % do pico medido.\n");
    auto count = [&](int i) { return std::to_string(n_in[i]) + " de " + std::to_string(n_known[i]); };
    if (n_known[0] + n_known[1] + n_known[2] > 0)
        out += latin1("Medido dentro do IC 95% da previsão: impulso ") + count(0) + latin1(", pressão máxima ") + count(1)
               + ", tempo de queima " + count(2) + "\n";
    else
        out += latin1("Sem IC 95% (--bootstrap 0): nenhum valor medido é comparado com um intervalo.\n");
    out += "\n";
    for (const cv_fold& f : cv.folds) {
        out += "Sem " + pairs[f.held].firing_path + " (" + pairs[f.held].case_path + "): ";
        if (!f.ok) {
            out += latin1("sem previsão: ") + f.error + "\n";
            continue;
        }
        out += "objetivo " + short_e(f.fit.objective_end) + latin1(", avaliações ") + std::to_string(f.fit.evaluations);
        // value and setup.params run in parallel, so one index gives both the number and its name.
        for (std::size_t i = 0; i < f.fit.value.size(); ++i)
            out += (i == 0 ? "; " : ", ") + f.setup.params[i].name + " = " + short_e(f.fit.value[i]);
        out += "\n";
        // Testing the impulse interval is enough for all three: bootstrap adds to the three lists
        // in the same loop, so they are empty or filled together. An interval without samples
        // still prints, with NaN ends.
        if (f.I() != nullptr)
            out += latin1("  IC 95%: impulso ") + short_e(f.I()->lo) + " a " + short_e(f.I()->hi) + latin1(" N.s; pressão máxima ")
                   + short_e(f.p_peak()->lo * 1e-5) + " a " + short_e(f.p_peak()->hi * 1e-5) + " bar; tempo de queima "
                   + short_e(f.burn_time()->lo) + " a " + short_e(f.burn_time()->hi) + " s\n";
        // param is an index into this fold's own setup, whose parameters can differ from those of
        // other folds.
        for (const bound_hit& h : f.hits)
            out += latin1("  ATENÇÃO: ") + f.setup.params[h.param].name + latin1(" terminou no limite (") + short_e(h.value)
                   + latin1("): a previsão vem de um modelo que não acompanha os outros ensaios.\n");
        if (!f.fit.well_determined)
            out += latin1("  ATENÇÃO: poucas partidas chegaram ao melhor objetivo: o ajuste deste par não está bem determinado.\n");
    }
    return out;
}

std::string cross_validation_line(const std::vector<fit_pair>& pairs, const cv_fold& fold) {
    // The count is of the pairs fitted, one less than all; with two pairs in all it reads "1
    // pair", hence the test against 2.
    std::string out = "cross-validation: " + pairs[fold.held].firing_path + " predicted from the other "
                      + std::to_string(pairs.size() - 1) + " pair" + (pairs.size() == 2 ? "" : "s") + " with its case's own Cd: ";
    // The text so far becomes the start of the failure message, so both outcomes name the firing
    // the same way.
    if (!fold.ok) return out + "no prediction: " + fold.error;
    out += held_out_figures_text(fold.pred.ca, fold.pred.after, fold.I(), fold.p_peak(), fold.burn_time());
    auto word = [](int in) { return in < 0 ? "-" : in > 0 ? "yes" : "no"; };
    out += std::string("; inside its interval: impulse ") + word(fold.in_I) + ", peak pressure " + word(fold.in_p_peak)
           + ", burn time " + word(fold.in_burn_time);
    // Added only when a fitted value ended on its limit, so an ordinary line stays short.
    if (!fold.hits.empty()) {
        out += "; at a bound:";
        for (const bound_hit& h : fold.hits) out += " " + fold.setup.params[h.param].name;
    }
    return out;
}
