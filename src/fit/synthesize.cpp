/*
 * Turns a finished simulation run into the text of a firing file. One pass over the rows finds the
 * thrust and gauge-pressure peaks, which scale both the noise and the tare offsets. A comment
 * header and a column line follow, then a loop resamples the two curves on a uniform clock and
 * adds offset and noise to each sample.
 */
#include "fit/synthesize.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "draws/pcg32.h"
#include "physics/exact_math.h"
#include "report/console.h"
#include "report/number_text.h"

namespace {

// Fixed with `decimals` digits and a decimal comma.
std::string comma_fixed(double v, int decimals) {
    char buf[64];
    // to_chars ignores the locale, so the separator is a point on every machine and the loop below
    // can rely on finding it.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    for (char& ch : s)
        if (ch == '.') ch = ',';
    return s;
}

}  // namespace

std::string synthetic_firing_text(const case_input& c, const std::string& case_path, const sim_run& s, double rate_hz,
                                  double noise_pct, uint64_t seed, double noise_corr_s) {
    // Starting from 0 leaves noise and tare at zero for a run without rows; a NaN row is passed
    // over, since std::max keeps its first argument then.
    double F_peak = 0, g_peak = 0;
    for (std::size_t i = 0; i < s.tr.t.size(); ++i) {
        F_peak = std::max(F_peak, s.tr.F[i]);
        g_peak = std::max(g_peak, s.tr.p[i] - c.Patm);
    }
    // With a thrust peak of 2000 N and noise_pct 5, sF is 100 N and tare_F 40 N.
    const double sF = noise_pct / 100 * F_peak, sp = noise_pct / 100 * g_peak;
    const double tare_F = synthetic_tare_F * F_peak, tare_p = synthetic_tare_p * g_peak;
    const double t_last = synthetic_lead + (s.tr.t.empty() ? 0 : s.tr.t.back()) + synthetic_tail;

    std::string out;
    out += latin1("# ENSAIO SINTÉTICO, não medido: escrito por queima-fit --synthesize a partir da simulação do caso\n");
    out += "# " + case_path + latin1(" (título ") + stem_of(c.titulo) + "), solver "
           + (c.solver == solver_kind::bracketed ? "bracketed" : "relaxed") + "\n";
    out += "# " + free_form(rate_hz) + latin1(" Hz; ruído gaussiano de ") + free_form(noise_pct)
           + latin1(" % do pico de cada curva")
           + (noise_corr_s > 0 ? latin1(", correlacionado em ") + free_form(noise_corr_s) + " s" : std::string())
           + latin1(", semente ") + std::to_string(seed) + latin1("; tara constante: empuxo +")
           + comma_fixed(tare_F, 4) + latin1(" N, pressão +") + comma_fixed(tare_p / 1e5, 6) + " bar; "
           + latin1("0,3 s antes da ignição\n");
    // What the run behind the file says about its own numbers.
    if (s.warnings.empty()) {
        out += latin1("# simulação limpa (SAUDE: limpa)\n");
    } else {
        out += latin1("# simulação NÃO limpa: estas curvas não merecem confiança plena\n");
        for (const health_warning& h : s.warnings)
            out += "# SAUDE: " + h.code + " " + std::to_string(h.count) + " " + std::to_string(h.first) + ": " + h.text + "\n";
    }
    out += latin1("tempo (s);empuxo (N);pressão manométrica (bar)\n");
    pcg32 r = pcg32_seeded(seed, 0);
    // At 1000 Hz and 0.002 s the exponent is -0.5, so rho is about 0.607 and fresh about 0.795;
    // their squares add up to 1, which keeps sF and sp the standard deviations.
    const double rho = noise_corr_s > 0 ? qm::pow(2.718281828459045, -1.0 / (rate_hz * noise_corr_s)) : 0.0;
    const double fresh = std::sqrt(1 - rho * rho);
    double eF = 0, ep = 0;
    for (int64_t k = 0;; ++k) {
        // Dividing the counter keeps rounding errors from piling up over a long record.
        const double t = static_cast<double>(k) / rate_hz;
        if (t > t_last) break;
        const double tau = t - synthetic_lead;
        const double F = value_at(s.tr.t, s.tr.F, tau, 0.0, 0.0);
        const double g = value_at(s.tr.t, s.tr.p, tau, c.Patm, c.Patm) - c.Patm;
        // Both normals are drawn before the branch, so a seed yields the same draws with or
        // without correlation.
        double nF = standard_normal(r), np = standard_normal(r);
        if (noise_corr_s > 0) {
            // The first sample starts the series at its stationary spread.
            eF = k == 0 ? nF : rho * eF + fresh * nF;
            ep = k == 0 ? np : rho * ep + fresh * np;
            nF = eF;
            np = ep;
        }
        // The sum is not clamped, so noise can push a sample below zero.
        out += comma_fixed(t, 6) + ";" + comma_fixed(F + tare_F + sF * nF, 4) + ";"
               + comma_fixed((g + tare_p + sp * np) / 1e5, 6) + "\n";
    }
    return out;
}
