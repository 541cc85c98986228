#include "ballistics/finish_run.h"

#include "ballistics/design_figures.h"
#include "model/constants.h"

namespace {

// The sum of the cone port's terms, D1 D2 / 4 + (D1/2)^2 + (D2/2)^2, in the
// order of evaluation that the 16-digit mass line shows.
double cone_terms(const case_input& c) {
    return (0.25 * c.D2) * c.D1 + (0.5 * c.D1) * (0.5 * c.D1) + (0.5 * c.D2) * (0.5 * c.D2);
}

}  // namespace

bool has_propellant_mass(int32_t grao) { return grao >= 1 && grao <= 10; }

double propellant_mass(const case_input& c) {
    switch (c.grao) {
        case 1:
        case 5:
            return pi_4 * c.De * c.De * c.L * c.rho;
        case 2:
        case 3:
            return pi_4 * c.L * (c.De * c.De - c.Di * c.Di) * c.rho;
        case 4:
        case 6:
        case 7:
            return pi_4 * (c.De * c.De - c.Di * c.Di) * c.L * c.rho;
        case 8:
        case 9:
            return (pi_4 * c.De * c.De * c.L - (pi * c.L / 3) * cone_terms(c)) * c.rho;
        case 10:
            return ((c.Lc + c.L) * c.De * c.De * pi_4 - (pi * c.L / 3) * cone_terms(c)) * c.rho;
        default:
            return 0;
    }
}

summary_figures summary_figures_of(const case_input& c, const run_summary& s) {
    summary_figures f;
    f.tempo = s.tempo;
    f.t_depress = f.tempo - s.t_burn_end;
    f.Fd_medio = s.I_total / f.tempo;
    f.m_ejetada = c.dt * s.fmt_sum;
    f.m_prop = propellant_mass(c);
    f.p_medio = s.p_dt_sum / f.tempo / 100000;
    f.p_max = s.p_max / 100000;
    f.Ve_med = s.I_total / s.fmt_sum / c.dt;
    f.Is_med = f.Ve_med / g0;
    f.Ve_real = s.I_total / f.m_prop;
    f.Is_real = f.Ve_real / g0;
    return f;
}

finished_run finish_run(const simulation& s) {
    finished_run r;
    r.started = s.started;
    r.c = s.c;
    if (!s.started.ok) return r;
    r.end = s.phase == run_phase::done ? run_end::finished : run_end::stopped;
    // The reports show the burn-rate pair last in use.
    r.c.a = s.m.a;
    r.c.n = s.m.n;
    r.totals = s.totals;
    r.health = s.health;
    r.figures = summary_figures_of(r.c, r.totals);
    r.design = design_figures_of(r.c, r.totals, s.design, r.figures.m_prop);
    return r;
}
