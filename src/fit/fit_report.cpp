// Labels are written here in UTF-8 and turned into the ISO-8859-1 bytes of
// the files; values in the E 15.4 form of the design report, differences in
// fixed 10.2.
#include "fit/fit_report.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "fit/rate_table_fit.h"
#include "input/case_tokens.h"
#include "physics/exact_math.h"
#include "report/console.h"
#include "report/health.h"
#include "report/number_text.h"
#include "report/plots.h"

namespace {

// Turns the outcome of comparing and fitting a motor simulation to measured firings into text:
// per-firing comparison reports, chart data with gnuplot scripts, the fit report, the held-out
// prediction report and the case file rewritten with the fitted values. Figures pass through one
// selector that yields NaN where a curve lacks them, and the formatting helpers turn NaN into a
// dash, so tables keep their columns. A pair view carries the run before the fit and, where there
// is one, the run after it; the latter decides whether the extra columns and curves appear. Apart
// from the chart writer, the functions build strings or edit text in memory.
constexpr std::size_t label_width = 56;
// Stands for a figure that cannot be given. It survives multiplication by a unit scale, so callers
// may scale first and test last: value_text and diff_text print it as a dash, chart_data_text as
// NaN.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// Converts before padding because the width is counted in bytes: "Ignição" takes 9 bytes in UTF-8
// but 7 in ISO-8859-1, so padding first would pull the equals sign out of line. A label longer
// than the width is kept whole.
std::string label(const char* utf8) {
    std::string s = latin1(utf8);
    if (s.size() < label_width) s.append(label_width - s.size(), ' ');
    return s;
}

// Only the label is converted here; `text` is appended as it stands and so must already be
// ISO-8859-1 or plain ASCII.
void text_line(std::string& out, const char* utf8_label, const std::string& text) {
    out += label(utf8_label) + "= " + text + '\n';
}

// The dash sits at the end of 15 characters, the width asked of e_form, so a missing figure leaves
// the columns after it in place.
std::string value_text(double v) { return std::isnan(v) ? std::string(14, ' ') + "-" : e_form(v, 15, 4); }

// Difference relative to the measured value, positive when the simulation is higher: 200 measured
// and 210 simulated give 5.00. A measured zero would divide by zero, so it gets the dash, as does
// a NaN on either side.
std::string diff_text(double measured, double simulated) {
    if (std::isnan(measured) || std::isnan(simulated) || measured == 0) return std::string(9, ' ') + "-";
    return fixed_form(100 * (simulated - measured) / measured, 10, 2);
}

// Pads on the left, counting bytes, and never cuts. Accented text must therefore be converted with
// latin1 before it comes here, as the column headings do.
std::string right(const std::string& s, std::size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }

// One figure of a curve, NaN where the curve does not give it.
enum class fig { t0, burn, I, F_avg, F_peak, p_peak, p_avg, p_int, c_star, Cf, Isp };

// Selects one figure and applies the conditions under which it has a meaning: thrust figures need
// F, pressure figures need p, c* and Isp also need the propellant mass, and Cf needs both curves.
// The two flags let the caller suppress a channel the firing did not record. Pressures leave in
// bar, converted from Pa, so p_peak = 5.2e6 becomes 52.
double figure(const curve_figures& f, fig k, bool measured_channels_F, bool measured_channels_p) {
    if (!f.ok) return no_value;
    switch (k) {
    case fig::t0: return f.t0;
    case fig::burn: return f.burn_time;
    case fig::I: return f.has_F && measured_channels_F ? f.I : no_value;
    case fig::F_avg: return f.has_F && measured_channels_F ? f.F_avg : no_value;
    case fig::F_peak: return f.has_F && measured_channels_F ? f.F_peak : no_value;
    case fig::p_peak: return f.has_p && measured_channels_p ? f.p_peak / 1e5 : no_value;
    case fig::p_avg: return f.has_p && measured_channels_p ? f.p_avg / 1e5 : no_value;
    case fig::p_int: return f.has_p && measured_channels_p ? f.p_int / 1e5 : no_value;
    case fig::c_star: return f.has_p && f.has_mass && measured_channels_p ? f.c_star : no_value;
    case fig::Cf: return f.has_F && f.has_p && measured_channels_F && measured_channels_p ? f.Cf : no_value;
    case fig::Isp: return f.has_F && f.has_mass && measured_channels_F ? f.Isp : no_value;
    }
    // The switch returns for each enumerator, so this is reached only by a value outside the
    // enumeration.
    return no_value;
}

// One line of the comparison table. `label` is UTF-8 and is converted when printed; `percent` is
// false where a relative difference says nothing, as for t0, which each curve counts on its own
// time axis.
struct figure_row {
    fig k;
    const char* label;
    bool percent;
};
// The order here is the order of the printed table. A new figure needs an enumerator, a case in
// figure() and a row here; without the row it is never printed.
const figure_row figure_rows[] = {
    {fig::t0, "Ignição t0, no eixo de cada curva (s)", false},
    {fig::burn, "Tempo de queima (s)", true},
    {fig::I, "Impulso total (N.s)", true},
    {fig::F_avg, "Empuxo médio (N)", true},
    {fig::F_peak, "Empuxo máximo (N)", true},
    {fig::p_peak, "Pressão máxima, absoluta (bar)", true},
    {fig::p_avg, "Pressão média na queima, absoluta (bar)", true},
    {fig::p_int, "Integral da pressão absoluta (bar.s)", true},
    {fig::c_star, "c* da curva = At.Int(p dt)/m_prop (m/s)", true},
    {fig::Cf, "Coeficiente de empuxo Cf = I/(At.Int(p dt))", true},
    {fig::Isp, "Impulso específico entregue I/(m_prop.g0) (s)", true},
};

// The case's own solver, named by the line that chose it: a case without a
// +solver line takes the bracketed one by default.
const char* solver_name(const case_input& c) {
    // solver_given separates two cases with the same solver: one whose file asks for the bracketed
    // solver and one that gets it by default. The returned text is UTF-8, so callers convert it.
    if (c.solver != solver_kind::bracketed) return "relaxado";
    return c.solver_given ? "relaxado, com intervalo nos passos sem raiz (+solver bracketed)"
                          : "relaxado, com intervalo nos passos sem raiz (padrão)";
}

const char* condensed_name(const case_input& c) {
    return c.condensed == condensed_mode::flowing ? "escoando com o gás (+condensed flowing)"
                                                  : "inertes, fora do gás produzido (+condensed inert)";
}

// A propellant table given with the case takes precedence over the built-in number. The range test
// must come before the array is indexed; a number outside 0 to 3 is printed as it is. The result
// is already ISO-8859-1.
std::string propellant_text(const case_input& c) {
    static const char* const names[] = {"KNSu 65/35", "Polvora Bandeirante (150/50/20)", "KNSu 60/40", "KNSu 70/30"};
    if (!c.propellant.p.empty()) return c.propellant.nome + latin1(", tabela ") + c.propellant.file + " (+propellant)";
    if (c.prop >= 0 && c.prop <= 3) return names[c.prop];
    return "prop " + std::to_string(c.prop);
}

// Separates a tare that was switched off by option from one that was wanted but not taken because
// too few samples precede ignition. Offsets are shown only for the channels the firing has, with
// their sign reversed and pressure converted from Pa to bar.
std::string tare_text(const fit_pair& p) {
    if (p.opts.tare == tare_mode::none) return latin1("nenhuma (--tare none)");
    if (!p.meas.tared) return latin1("nenhuma (menos de 10 amostras antes da ignição)");
    std::string s = std::to_string(p.meas.tare_samples) + latin1(" amostras antes da ignição");
    // Formats in a field of 24 to get the wanted decimals, then drops the leading blanks, since
    // the number stands inside a sentence and not in a column.
    auto shortest = [](double v, int d) {
        std::string t = fixed_form(v, 24, d);
        return t.substr(t.find_first_not_of(' '));
    };
    if (!p.meas.F.empty()) s += "; empuxo " + shortest(-p.meas.tare_F, 4) + " N";
    if (!p.meas.p.empty()) s += latin1("; pressão ") + shortest(-p.meas.tare_p / 1e5, 6) + " bar";
    return s;
}

// The sentence saying the run is not clean is added only when there are warnings; the lines from
// health_lines follow in both cases.
std::string health_block(const sim_run& s) {
    std::string out = latin1(s.warnings.empty() ? "" : "A simulação não está limpa: os números acima não merecem confiança plena.\n");
    out += health_lines(s.warnings);
    return out;
}

}  // namespace

std::string comparison_path(const std::string& stem) { return "./output/" + stem + "_ensaio.txt"; }

// Compares burn time and peak thrust of the firing with the simulation and, where their ratio is
// close to a known unit conversion, words a hint naming the option to use. The result is empty
// when nothing matches. Nothing is converted here: the hints are only text.
std::vector<std::string> unit_hints(const comparison& c) {
    std::vector<std::string> out;
    // The ratio that `r` lies within a factor of 2 of, nearest in log: its index, or -1.
    auto nearest = [](double r, const double* ratios, int n) {
        int best = -1;
        // Starting from log10(2) makes the factor of 2 the cutoff, since only a smaller distance
        // replaces it. The kgf and lbf windows overlap, so the nearest wins: a thrust ratio of
        // 0.15 is 0.168 from 0.102 (kgf) and 0.176 from 0.225 (lbf), giving kgf. `r` must be
        // positive for the logarithm.
        double d_best = qm::log10(2.0);
        for (int k = 0; k < n; ++k) {
            const double d = std::fabs(qm::log10(r / ratios[k]));
            if (d < d_best) {
                d_best = d;
                best = k;
            }
        }
        return best;
    };
    // Four significant digits: the hint is read by a person, and a ratio of
    // 972.24044052646 says no more than 972.2.
    auto shown = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.4g", v);
        return std::string(buf);
    };
    const curve_figures& m = c.meas;
    const curve_figures& s = c.sim;
    // Both burn times must be positive, since one divides and the ratio goes into a logarithm; the
    // thrust test below keeps the same rule.
    if (m.ok && s.ok && m.burn_time > 0 && s.burn_time > 0) {
        const double r = m.burn_time / s.burn_time;
        // The ratio is measured over simulated, and `why` runs parallel to `ratios`. A firing read
        // as 1944 s against a simulated 2 s gives 972, within a factor of 2 of 1000, hence
        // milliseconds; a ratio near 0.001 is the opposite mistake.
        const double ratios[] = {1000, 1e-3};
        const char* const why[] = {"its times are likely in milliseconds (--time-unit ms)",
                                   "its times are likely in seconds, read as milliseconds (--time-unit s)"};
        if (const int k = nearest(r, ratios, 2); k >= 0)
            out.push_back("the firing's burn time, " + shown(m.burn_time) + " s, is " + shown(r)
                          + " times the simulated " + shown(s.burn_time) + " s: " + why[k]);
    }
    if (m.ok && s.ok && m.has_F && s.has_F && m.F_peak > 0 && s.F_peak > 0) {
        const double r = m.F_peak / s.F_peak;
        // Each ratio is one newton expressed in the unit suspected: a curve recorded in kgf but
        // read as N shows about 0.102 of the true thrust, one in gram-force about 102 times it.
        // The order must match `why` below.
        const double ratios[] = {1 / 9.80665, 1 / 9.80665e-3, 1 / 4.4482216152605, 1e-3};
        const char* const why[] = {"the thrust is likely in kgf (--thrust-unit kgf)",
                                   "the thrust is likely in gram-force (--thrust-unit gf)",
                                   "the thrust is likely in lbf (--thrust-unit lbf)",
                                   "the thrust is likely in kN (--thrust-unit kN)"};
        if (const int k = nearest(r, ratios, 4); k >= 0)
            out.push_back("the firing's peak thrust, " + shown(m.F_peak) + " N, is " + shown(r)
                          + " times the simulated " + shown(s.F_peak) + " N: " + why[k]);
    }
    return out;
}

// Builds the report of one firing. `cb` holds the comparison with the run before the fit and `ca`
// the one after; `ca` is read only when `fitted` is true. `v.p` and `v.before` are dereferenced
// unconditionally and must be set, while `v.after` may be null and then loses only its health
// block.
std::string comparison_report_text(const pair_view& v, bool fitted, const std::string& fit_report_name) {
    const fit_pair& p = *v.p;
    // An empty vector means the firing has no such channel. These flags also blank the measured
    // column of figures that depend on the missing channel.
    const bool mF = !p.meas.F.empty(), mp = !p.meas.p.empty();
    std::string out;
    out += latin1("::: COMPARAÇÃO COM O ENSAIO :::\n\n");
    out += latin1("Título: ") + stem_of(p.c.titulo) + "\n";
    out += "Caso: " + p.case_path + "\n";
    out += "Ensaio: " + p.firing_path + "\n";
    out += latin1("Curvas medidas: ") + latin1(mF && mp ? "empuxo e pressão" : mF ? "empuxo" : "pressão") + "\n";
    out += "Tara: " + tare_text(p) + "\n";
    out += latin1("Propelente: ") + propellant_text(p.c) + "\n";
    out += latin1("Produtos condensados: ") + latin1(condensed_name(p.c)) + "\n";
    out += latin1("Solucionador do caso (antes): ") + latin1(solver_name(p.c)) + "\n";
    if (fitted)
        out += latin1("Solucionador do ajuste (depois): relaxado, com intervalo nos passos sem raiz (+solver bracketed), "
                      "em todas as avaliações, qualquer que seja o do caso\n");
    out += '\n';
    // A mass of zero or less means none is known, and the report then says what is lost by it: c*
    // and the specific impulse both divide by or into that mass.
    if (p.m_prop > 0)
        text_line(out, p.weighed ? "Massa de propelente, pesada (kg)" : "Massa de propelente, embarcada no caso (kg)",
                  e_form(p.m_prop, 15, 4));
    else
        text_line(out, "Massa de propelente (kg)",
                  latin1("sem valor (tipo de grão 11): sem c* e sem impulso específico; use --prop-mass-kg"));
    // The constant is pi/4, so this is the circle of throat diameter Dt in metres: Dt = 0.01 gives
    // 7.854e-5 m2.
    text_line(out, "Área da garganta At (m2)", e_form(0.7853981633974483 * p.c.Dt * p.c.Dt, 15, 4));
    out += '\n';

    std::string head = label("Grandeza") + "  " + right("medido", 15);
    // The widths here, 15 for a value and 10 for a difference, must match value_text and
    // diff_text, which fill the rows below.
    if (fitted) head += right("antes", 15) + right("dif. (%)", 10) + right("depois", 15) + right("dif. (%)", 10);
    else head += right("simulado", 15) + right("dif. (%)", 10);
    out += latin1(head.c_str()) + "\n";
    for (const figure_row& row : figure_rows) {
        const double m = figure(v.cb.meas, row.k, mF, mp);
        // The simulated side passes true for both channels, so the simulation's pressure is still
        // shown when the firing measured thrust alone; only the measured value and the difference
        // become dashes.
        const double b = figure(v.cb.sim, row.k, true, true);
        out += label(row.label) + "= " + value_text(m) + value_text(b)
               + (row.percent ? diff_text(m, b) : std::string(9, ' ') + "-");
        if (fitted) {
            const double a = figure(v.ca.sim, row.k, true, true);
            out += value_text(a) + (row.percent ? diff_text(m, a) : std::string(9, ' ') + "-");
        }
        out += '\n';
    }
    out += '\n';
    auto rms_line = [&](const char* lab, double b, double a) {
        out += label(lab) + "= " + value_text(b);
        if (fitted) out += value_text(a);
        out += '\n';
    };
    // The value after the fit is replaced by NaN when there was no fit, so `ca` is not consulted;
    // rms_line then leaves that column out altogether.
    rms_line("Diferença RMS do empuxo (% do pico medido)", v.cb.rms_F, fitted ? v.ca.rms_F : no_value);
    rms_line("Diferença RMS da pressão (% do pico medido)", v.cb.rms_p, fitted ? v.ca.rms_p : no_value);
    out += '\n';
    out += latin1("Definições: t0 onde a curva de referência (o empuxo; a pressão acima de Patm sem empuxo) passa\n"
                  "por 5 % do seu pico, seguida de mais duas amostras acima; fim da queima onde passa a última vez,\n"
                  "depois de mais duas amostras acima; integrais de t0 até a última amostra, regra dos trapézios. A simulação é deslocada no tempo para\n"
                  "que as duas ignições coincidam e interpolada nos instantes medidos (0 N e Patm fora dela); a\n"
                  "diferença RMS vai de t0 até a última amostra medida. O c* aqui vem das curvas; o c* do relatório\n"
                  "de projeto vem das propriedades do gás do modelo: são grandezas diferentes.\n");
    if (fitted) out += latin1("Valores ajustados, incertezas e avaliações: ") + fit_report_name + "\n";
    out += '\n';
    out += latin1("Saúde da simulação (antes):\n") + health_block(*v.before);
    if (fitted && v.after != nullptr) out += latin1("Saúde da simulação (depois):\n") + health_block(*v.after);
    return out;
}

// Writes one line per measured instant: time, the measured pair of columns, the pair before the
// fit and, when there is a run after it, a third pair. A missing channel or failed run is written
// as NaN and not left out, because the scripts from fit_charts address columns by number.
std::string chart_data_text(const pair_view& v) {
    const fit_pair& p = *v.p;
    std::string out = "# t(s) F_medido(N) p_medido(bar) F_antes(N) p_antes(bar)";
    if (v.after != nullptr) out += " F_depois(N) p_depois(bar)";
    out += "\n";
    auto put = [&](double x) {
        out += ' ';
        if (std::isnan(x)) out += "NaN";
        else put_free(out, x);
    };
    for (std::size_t i = 0; i < p.meas.t.size(); ++i) {
        const double t = p.meas.t[i];
        put_free(out, t);
        put(p.meas.F.empty() ? no_value : p.meas.F[i]);
        put(p.meas.p.empty() ? no_value : p.meas.p[i] / 1e5);
        // The simulation is sampled at the measured time using the shift that aligns its ignition
        // with the firing's. Each run has its own shift, so `cb` goes with `before` and `ca` with
        // `after`.
        put(v.before->ok ? sim_F_at(*v.before, v.cb.shift, t) : no_value);
        put(v.before->ok ? sim_p_at(*v.before, v.cb.shift, t, p.c.Patm) / 1e5 : no_value);
        if (v.after != nullptr) {
            put(v.after->ok ? sim_F_at(*v.after, v.ca.shift, t) : no_value);
            put(v.after->ok ? sim_p_at(*v.after, v.ca.shift, t, p.c.Patm) / 1e5 : no_value);
        }
        out += '\n';
    }
    return out;
}

// Makes two scripts, thrust and pressure, both reading the one data file from chart_data_text.
// Paths are relative to the directory gnuplot runs in.
std::vector<chart_script> fit_charts(const pair_view& v, const std::string& stem) {
    // The quoted form is for names inside the script text, which stand between single quotes; the
    // path of the script file itself uses the plain stem.
    const std::string q = gnuplot_quoted(stem);
    const std::string data = "'./output/" + q + "_ensaio_curvas.txt'";
    std::vector<chart_script> out;
    for (int k = 0; k < 2; ++k) {
        const char* name = k == 0 ? "empuxo" : "pressao";
        chart_script c;
        c.path = "./output/" + stem + "_ensaio_" + name + ".gnu";
        c.text += " set term png nocrop noenhanced size 1280, 720\n";
        c.text += " set out './output/" + q + "_ensaio_" + name + ".png'\n";
        c.text += " set grid\n";
        c.text += " set xlabel 't (s)'\n";
        c.text += k == 0 ? " set ylabel 'F (N)'\n" : latin1(" set ylabel 'Pressão absoluta (bar)'\n");
        c.text += " set title '" + q + latin1(k == 0 ? ": empuxo medido e simulado'\n" : ": pressão medida e simulada'\n");
        c.text += " set key top right\n";
        c.text += " set time\n";
        // Column numbers as gnuplot counts them, from 1, with time first: thrust is in 2, 4 and 6,
        // pressure in 3, 5 and 7. A change in the order chart_data_text writes must be made here
        // too.
        const int mc = k == 0 ? 2 : 3, bc = k == 0 ? 4 : 5, ac = k == 0 ? 6 : 7;
        c.text += "plot " + data + " using 1:" + std::to_string(mc)
                  + " title 'medido' with points pointtype 7 pointsize 0.4 linecolor rgb '#909090', \\\n";
        c.text += "     " + data + " using 1:" + std::to_string(bc) + " title '"
                  + (v.after != nullptr ? "simulado antes" : "simulado") + "' with lines linetype -1 linewidth 2";
        // Columns 6 and 7 exist in the data file under this same condition. The comma and
        // backslash continue the plot command, so they are written only when this last curve
        // follows.
        if (v.after != nullptr)
            c.text += ", \\\n     " + data + " using 1:" + std::to_string(ac)
                      + " title 'simulado depois do ajuste' with lines linetype 1 linewidth 2";
        c.text += "\n";
        out.push_back(std::move(c));
    }
    return out;
}

// The data file is written first because the scripts read it when drawn; if that fails, its error
// is returned and no script is written.
write_result write_fit_charts(const pair_view& v, const std::string& stem, std::vector<std::string>& not_drawn) {
    const write_result d = write_file("./output/" + stem + "_ensaio_curvas.txt", chart_data_text(v));
    if (!d.ok) return d;
    return write_and_draw_charts(fit_charts(v, stem), not_drawn);
}

// Puts together the whole fit report. `pairs` must hold at least one pair, and `f.params`,
// `r.start` and `r.value` run parallel, one entry per fitted value. `boot` may be null, which
// drops the interval columns and the prediction table.
std::string fit_report_text(const std::vector<fit_pair>& pairs, const fit_setup& f, const fit_result& r,
                            const std::vector<pair_view>& views, const bootstrap_result* boot) {
    std::string out;
    out += latin1("::: AJUSTE AOS ENSAIOS :::\n\n");
    for (std::size_t k = 0; k < pairs.size(); ++k)
        out += "Par " + std::to_string(k + 1) + ": " + pairs[k].case_path + " (" + stem_of(pairs[k].c.titulo) + ") com "
               + pairs[k].firing_path + "\n";
    // The mode each pair was fitted in: one line when they share it, else one
    // line per pair.
    bool one_mode = true;
    // Each pair is compared with the first, which is enough to know that they all agree. With no
    // pairs the flag would stay true and pairs[0] would be read below.
    for (const fit_pair& p : pairs) one_mode = one_mode && p.c.condensed == pairs[0].c.condensed;
    if (one_mode) {
        out += latin1("Produtos condensados: ") + latin1(condensed_name(pairs[0].c)) + "\n";
    } else {
        for (std::size_t k = 0; k < pairs.size(); ++k)
            out += latin1("Produtos condensados, par ") + std::to_string(k + 1) + ": " + latin1(condensed_name(pairs[k].c)) + "\n";
    }
    out += latin1("Solucionador: relaxado, com intervalo nos passos sem raiz (+solver bracketed), em todas as avaliações,\n"
                  "qualquer que seja o do caso, para que o objetivo não salte onde a iteração relaxada falha\n");
    out += latin1("Otimizador: NLopt Sbplx (simplex em subespaços), sem derivadas, com limites; a buscado como log a\n");
    out += latin1("Objetivo: soma, sobre os pares, da média dos quadrados das diferenças entre curva medida e simulada,\n"
                  "cada uma dividida pelo quadrado do seu pico medido, de t0 até o mais tardio dos dois fins de queima\n");
    if (f.rate_table)
        out += latin1("Tabela da taxa de queima (tab_pq = 1): cada faixa com o seu a e o seu n, buscado como o log da taxa\n"
                      "na pressão representativa da faixa\n");
    else if (table_fitted(f))
        out += latin1("Tabela da taxa de queima (tab_pq = 1): fator_a multiplica todo a da tabela\n");
    out += '\n';
    // The limit applies to the simplex and to the Levenberg-Marquardt steps separately, and again
    // to each start when there are several, so the count printed can exceed the single number.
    text_line(out, "Avaliações", std::to_string(r.evaluations) + " (limite " + std::to_string(f.max_evaluations) + " do simplex e "
                                      + std::to_string(f.max_evaluations) + " dos passos de Levenberg-Marquardt"
                                      + (r.starts.size() > 1 ? " por partida)" : ")"));
    text_line(out, "Parada", latin1(("simplex: " + r.stop).c_str()));
    text_line(out, "Objetivo antes", e_form(r.objective_start, 15, 4));
    text_line(out, "Objetivo depois", e_form(r.objective_end, 15, 4));
    out += '\n';
    // With a single start there is nothing to compare, so the table and the remark on how well
    // determined the fit is are left out. Start 0 is the case's own values; the hypercube
    // therefore has one fewer than the total.
    if (r.starts.size() > 1) {
        out += latin1("Partidas: os valores do caso e um hipercubo latino de ") + std::to_string(r.starts.size() - 1)
               + latin1(" sobre os limites (semente ") + std::to_string(f.seed) + ")\n";
        out += label("Partida") + "  " + right("objetivo", 15) + right(latin1("avaliações"), 15);
        for (const fit_param& q : f.params) out += right(q.name, 15);
        out += '\n';
        for (std::size_t s = 0; s < r.starts.size(); ++s) {
            // The first row is marked as the case and the best start with an asterisk, so both
            // marks can fall on the same row.
            std::string l = std::to_string(s + 1) + (s == 0 ? " (caso)" : "") + (s == r.best_start ? " *" : "");
            if (l.size() < label_width) l.append(label_width - l.size(), ' ');
            out += l + "= " + e_form(r.starts[s].objective, 15, 4) + right(std::to_string(r.starts[s].evaluations), 15);
            for (double v : r.starts[s].value) out += e_form(v, 15, 4);
            out += '\n';
        }
        text_line(out, "Partidas no melhor objetivo (1 %)", std::to_string(r.reached_best) + " de " + std::to_string(r.starts.size()));
        if (!r.well_determined)
            out += latin1("ATENÇÃO: poucas partidas chegaram ao melhor objetivo: o ajuste não está bem determinado (o\n"
                          "objetivo tem outros vales); mais partidas (--starts) ou mais ensaios.\n");
        out += '\n';
    }

    // Sigma is shown only when it was computed, the parameters can be told apart and there is one
    // per value; the size test keeps the index in the loop below within range.
    const bool show_sigma = r.u.ok && r.u.identifiable && r.u.sigma.size() == r.value.size();
    out += label("Parâmetro") + "  ";
    out += right("inicial", 15) + right("ajustado", 15) + right("+-2 sigma", 15);
    if (boot != nullptr) out += right("IC 95% inf.", 15) + right("IC 95% sup.", 15);
    out += right("limite inf.", 15) + right("limite sup.", 15) + "\n";
    // Collected once and used twice: to mark the rows of the table that ended at a limit, and
    // further down to write a warning for each.
    const std::vector<bound_hit> hits = bound_hits(f, r.value);
    for (std::size_t i = 0; i < r.value.size(); ++i) {
        const fit_param& q = f.params[i];
        std::string l = q.name;
        if (l.size() < label_width) l.append(label_width - l.size(), ' ');
        double lo = 0, hi = 0;
        // Bounds are asked for with the whole vector of fitted values and the index, and the call
        // fills `lo` and `hi`, so the limits printed are those at the fitted values.
        value_bounds(f, r.value, i, lo, hi);
        bool hit = false;
        for (const bound_hit& h : hits) hit = hit || h.param == i;
        // A value at its bound has no sigma: it was not fitted, it was stopped.
        out += l + "= " + e_form(r.start[i], 15, 4) + e_form(r.value[i], 15, 4)
               + (show_sigma && !hit ? e_form(2 * r.u.sigma[i], 15, 4) : std::string(14, ' ') + "-");
        if (boot != nullptr) out += e_form(boot->value[i].lo, 15, 4) + e_form(boot->value[i].hi, 15, 4);
        out += e_form(lo, 15, 4) + e_form(hi, 15, 4);
        if (hit) out += latin1("  (no limite)");
        out += '\n';
    }
    out += latin1("+-2 sigma: do jacobiano, com resíduos independentes: um limite inferior da incerteza.\n");
    if (boot != nullptr) {
        // Lists the block lengths separated by commas, such as "12, 15". The resample count after
        // it excludes the failed ones: 200 asked and 3 failed reads 197.
        std::string blocks;
        for (std::size_t k = 0; k < boot->block.size(); ++k) blocks += (k > 0 ? ", " : "") + std::to_string(boot->block[k]);
        out += latin1("IC 95%: bootstrap em blocos dos resíduos (") + std::to_string(boot->resamples - boot->failed)
               + latin1(" reamostras, blocos de ") + blocks
               + latin1(" amostras, três comprimentos de correlação dos resíduos), cada uma reajustada;\n"
                        "intervalos básicos: os quantis dos valores reajustados refletidos em torno do ajuste.\n");
        if (boot->failed > 0)
            out += latin1("ATENÇÃO: ") + std::to_string(boot->failed) + latin1(" reamostras sem ajuste finito, fora dos intervalos.\n");
    }
    // The note on the limits applies only when the first parameter is `a`. Pressure is rounded to
    // hundredths of a bar: 4567890 Pa divided by 1e3 rounds to 4568, and divided by 100 gives
    // 45.68 bar.
    if (f.params.size() > 0 && f.params[0].kind == param_kind::a)
        out += latin1(f.table ? "Limites de fator_a: taxa de queima da tabela de 0,5 a 100 mm/s na pressão média dos ensaios ("
                              : "Limites de a: taxa de queima de 0,5 a 100 mm/s na pressão média dos ensaios (")
               + free_form(std::round(f.p_avg / 1e3) / 100) + " bar)\n";
    out += rate_table_report_text(f, r.start, r.value);
    // One paragraph per value stopped at a limit, giving the value, which limit it met and the
    // first remedy to try. `h.param` indexes `f.params`.
    for (const bound_hit& h : hits)
        out += latin1("ATENÇÃO: ") + f.params[h.param].name + latin1(" terminou no limite (") + e_form(h.value, 10, 4)
               + latin1(h.upper ? ", limite superior " : ", limite inferior ") + e_form(h.bound, 10, 4)
               + latin1("): o modelo não acompanha estes ensaios com os valores ajustados.\n  Primeiro a tentar: ")
               + h.first_try + "\n";
    out += '\n';
    // The condition number is printed even when the parameters turn out not to be identifiable,
    // since it is the reason given for withholding sigma.
    if (r.u.ok) {
        text_line(out, "Número de condição de JtJ (passos relativos)", e_form(r.u.condition, 15, 4));
        text_line(out, "Resíduos usados (m)", std::to_string(r.u.m));
    }
    // Three outcomes: too few residuals, so no uncertainty at all; residuals enough but parameters
    // inseparable, so only the explanation; or the correlation matrix with its remarks. The matrix
    // is read only in the last.
    if (!r.u.ok) {
        out += latin1("Sem incerteza: resíduos de menos que parâmetros.\n");
    } else if (!r.u.identifiable) {
        out += latin1("Os parâmetros não são identificáveis a partir destes ensaios: o número de condição de JtJ passa\n"
                      "de 1e10, e sigma não é dado. Exemplo: Cd e Et só com o empuxo medido.\n");
    } else {
        out += latin1("Correlação:\n");
        out += std::string(12, ' ');
        for (const fit_param& q : f.params) out += right(q.name, 10);
        out += '\n';
        for (std::size_t i = 0; i < r.value.size(); ++i) {
            std::string l = "  " + f.params[i].name;
            // Fixes the row label at 12 characters, two of them the indent, so a name longer than
            // 10 is cut and the numbers stay aligned.
            l.resize(12, ' ');
            out += l;
            for (std::size_t j = 0; j < r.value.size(); ++j) out += fixed_form(r.u.corr[i][j], 10, 4);
            out += '\n';
        }
        out += latin1("Sigma vem do jacobiano dos resíduos no ótimo (diferenças centrais, passo relativo 1e-3):\n"
                      "covariância = (JtJ)^-1 SSR/(m - k). Supõe resíduos independentes; num ensaio real (ruído\n"
                      "correlacionado, erro do modelo) é um limite inferior.\n");
        // The change is held as a fraction and printed in percent: 0.12 appears as 12.0. The
        // warning below compares the fraction itself with its threshold.
        text_line(out, "Mudança de sigma com metade do passo (%)", fixed_form(100 * r.sigma_step_change, 10, 1));
        if (r.sigma_step_change > max_sigma_step_change)
            out += latin1("ATENÇÃO: sigma muda com o passo das diferenças: o objetivo tem degraus (o fim da queima cai\n"
                          "em passos inteiros de dt, como num grão que se apaga de uma vez) e sigma não merece confiança;\n"
                          "um dt menor no caso suaviza o objetivo.\n");
        // Visits each pair of parameters once and looks for an `a` that comes before an `n`; the
        // test depends on that order in the list. The absolute value counts strong correlation of
        // either sign, so -0.98 triggers the remark as 0.98 does.
        for (std::size_t i = 0; i < f.params.size(); ++i)
            for (std::size_t j = i + 1; j < f.params.size(); ++j)
                if (f.params[i].kind == param_kind::a && f.params[j].kind == param_kind::n
                    && std::fabs(r.u.corr[i][j]) > 0.95)
                    out += latin1("a e n estão quase colineares (correlação ") + fixed_form(r.u.corr[i][j], 7, 4)
                           + latin1(pairs.size() == 1 ? "): um só ensaio cobre poucas pressões." : "): os ensaios cobrem pressões próximas.")
                           + latin1(" Ensaios com gargantas\ndiferentes (pressões diferentes) os separam, como no método clássico com vários ensaios\n"
                                    "em vários Kn.\n");
    }
    out += '\n';
    out += latin1("Diferença RMS (% do pico medido), antes e depois:\n");
    for (std::size_t k = 0; k < views.size(); ++k) {
        const pair_view& v = views[k];
        const std::string stem = stem_of(v.p->c.titulo);
        std::string l = "  " + stem + latin1(": empuxo");
        if (l.size() < label_width) l.append(label_width - l.size(), ' ');
        out += l + "= " + value_text(v.cb.rms_F) + value_text(v.ca.rms_F) + "\n";
        l = "  " + stem + latin1(": pressão");
        if (l.size() < label_width) l.append(label_width - l.size(), ' ');
        out += l + "= " + value_text(v.cb.rms_p) + value_text(v.ca.rms_p) + "\n";
    }
    // What the fitted values predict, with the spread the bootstrap gives.
    if (boot != nullptr) {
        out += latin1("Previsto com os valores ajustados, medido, e IC 95% do bootstrap (do que o ensaio mediria: a\n"
                      "simulação de cada reamostra com os resíduos do ensaio em blocos):\n");
        out += label("") + "  " + right("medido", 15) + right("previsto", 15) + right("IC 95% inf.", 15)
               + right("IC 95% sup.", 15) + "\n";
        // Pair k's intervals are at index k of the bootstrap arrays, so `views` must be in the
        // order of the fitted pairs. The bound checks `I` alone; `p_peak` and `burn_time` are
        // indexed alike and must be as long.
        for (std::size_t k = 0; k < views.size() && k < boot->I.size(); ++k) {
            const pair_view& v = views[k];
            const std::string stem = stem_of(v.p->c.titulo);
            // A missing or failed final run turns the predictions into dashes, while the measured
            // values and the intervals are still printed.
            const bool sim = v.after != nullptr && v.after->ok;
            // `scale` converts the measured value, the prediction and both interval ends together,
            // so a row cannot mix units: 1e-5 takes pressures from Pa to bar, 1 leaves the others
            // as they are.
            auto row = [&](const char* what, double meas, double pred, const interval& ci, double scale) {
                std::string l = "  " + stem + ": " + latin1(what);
                if (l.size() < label_width) l.append(label_width - l.size(), ' ');
                out += l + "= " + value_text(meas * scale) + value_text(sim ? pred * scale : no_value)
                       + e_form(ci.lo * scale, 15, 4) + e_form(ci.hi * scale, 15, 4) + "\n";
            };
            const curve_figures& m = v.ca.meas;
            row("impulso total (N.s)", m.ok && m.has_F ? m.I : no_value, sim ? v.after->fig.I : no_value, boot->I[k], 1);
            row("pressão máxima (bar)", m.ok && m.has_p ? m.p_peak : no_value, sim ? v.after->fig.p_peak : no_value,
                boot->p_peak[k], 1e-5);
            row("tempo de queima (s)", m.ok ? m.burn_time : no_value, sim ? v.after->fig.burn_time : no_value,
                boot->burn_time[k], 1);
        }
    }
    // Whether the final runs can be trusted (their lines in each _ensaio.txt).
    out += latin1("Saúde das simulações depois do ajuste:\n");
    for (const pair_view& v : views) {
        std::string l = "  " + stem_of(v.p->c.titulo);
        if (l.size() < label_width) l.append(label_width - l.size(), ' ');
        out += l + "= " + (v.after != nullptr ? health_flags(v.after->warnings) : std::string("-")) + "\n";
    }
    out += '\n';
    out += latin1("Casos ajustados:\n");
    // Lists the output files by name only; nothing is written here. The table file is named with a
    // different explanation according to whether each band has its own values or one factor
    // multiplies every `a`.
    for (const fit_pair& p : pairs) {
        const std::string stem = stem_of(p.c.titulo);
        out += "  output/" + stem + latin1("_ajustado.txt: o caso com os valores ajustados e \"+solver bracketed\";\n"
                                           "    mantém o título, então rodá-lo no queima escreve sobre as saídas do original\n");
        if (f.rate_table)
            out += "  output/" + stem + latin1("_tabela_pq_ajustada.txt: a tabela com o a e o n ajustados de cada faixa, para pôr no\n"
                                               "    lugar de tabela_pq.txt\n");
        else if (table_fitted(f))
            out += "  output/" + stem + latin1("_tabela_pq_ajustada.txt: a tabela com o fator em a, para pôr no lugar de tabela_pq.txt\n");
    }
    return out;
}

// Edits in place one word of the first line that begins with `setting`, leading blanks allowed;
// `word` counts from 1 after the name. The rest of the text keeps its spacing and comments. If no
// line matches, or an earlier word is missing, the text stays unchanged and the caller is not
// told.
void set_setting_word(std::string& text, const std::string& setting, std::size_t word, const std::string& value) {
    std::size_t b = 0;
    while (b < text.size()) {
        std::size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        std::size_t q = b;
        while (q < e && (text[q] == ' ' || text[q] == '\t')) ++q;
        const std::size_t n = setting.size();
        // The name must be followed by a blank or the end of the line, so that a longer setting
        // beginning with the same letters is not taken for this one.
        if (text.compare(q, n, setting) == 0 && (q + n == e || text[q + n] == ' ' || text[q + n] == '\t')) {
            std::size_t w = q + n;
            // Steps over the words before the wanted one. With "+erosive 0.5", word 2 and value
            // 30, the first pass covers 0.5 (positions 9 to 12), the second finds no word at 12,
            // and " 30" is inserted to give "+erosive 0.5 30".
            for (std::size_t k = 1; k <= word; ++k) {
                while (w < e && (text[w] == ' ' || text[w] == '\t')) ++w;
                // A carriage return ends a word, so replacing the last word of a line leaves a
                // CRLF ending intact.
                std::size_t we = w;
                while (we < e && text[we] != ' ' && text[we] != '\t' && text[we] != '\r') ++we;
                if (k == word) {
                    if (we > w) text.replace(w, we - w, value);
                    // A word left out at the end of the line (beta of
                    // +erosive): written after the others.
                    else text.insert(w, " " + value);
                    return;
                }
                if (we == w) return;   // an earlier word is missing: nothing to place it after
                w = we;
            }
            return;
        }
        b = e + 1;
    }
}

// Produces the text of case `k` with the fitted values. Main values are replaced as tokens first,
// then effect values as words of their setting lines, and last the solver is set to the one the
// fit used. On failure it returns false with `out` untouched; `v` must run parallel to `f.params`.
bool fitted_case_text(const fit_pair& p, std::size_t k, const fit_setup& f, const std::vector<double>& v,
                      std::string& out, std::string& error) {
    std::vector<std::pair<std::string, std::string>> edits;
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        const fit_param& q = f.params[i];
        switch (q.kind) {
        case param_kind::a:
            // When the case burns by a rate table, the fitted `a` is a factor on the table, not
            // the case's own `a`, so the case is left alone here.
            if (!f.table) edits.push_back({"a", free_form(v[i])});
            break;
        case param_kind::n: edits.push_back({"n", free_form(v[i])}); break;
        case param_kind::Et: edits.push_back({"Et", free_form(v[i])}); break;
        case param_kind::Cd:
            // Cd belongs to one pair, so only the value fitted for pair `k` enters this case; `a`,
            // `n` and `Et` are shared and go into each case.
            if (q.pair == k) edits.push_back({"Cd", free_form(v[i])});
            break;
        // The remaining kinds are not single-value tokens of the case; those that live on a
        // setting line are handled in the second loop.
        default: break;
        }
    }
    std::string text;
    if (!replace_value_tokens(p.case_text, edits, text, error)) return false;
    // The effects' values: a word of their setting line.
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        const fit_param& q = f.params[i];
        if (q.kind == param_kind::alpha) set_setting_word(text, "+erosive", 1, free_form(v[i]));
        if (q.kind == param_kind::v_spread && q.pair == k) set_setting_word(text, "+ignition", 2, free_form(v[i]));
        if (q.kind == param_kind::throat_erosion && q.pair == k) set_setting_word(text, "+throat_erosion", 1, free_form(v[i]));
        if (q.kind == param_kind::beta) set_setting_word(text, "+erosive", 2, free_form(v[i]));
        if (q.kind == param_kind::t_ign && q.pair == k) set_setting_word(text, "+ignition", 1, free_form(v[i]));
        if (q.kind == param_kind::sigma_p) set_setting_word(text, "+grain_temperature", 3, free_form(v[i]));
    }
    // The solver of the fit: the word of a +solver line, or a line added.
    const std::string nl = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::size_t b = 0;
    bool found = false;
    while (b < text.size()) {
        std::size_t e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        std::size_t q = b;
        while (q < e && (text[q] == ' ' || text[q] == '\t')) ++q;
        if (text.compare(q, 7, "+solver") == 0 && (q + 7 == e || text[q + 7] == ' ' || text[q + 7] == '\t')) {
            std::size_t w = q + 7;
            while (w < e && (text[w] == ' ' || text[w] == '\t')) ++w;
            std::size_t we = w;
            while (we < e && text[we] != ' ' && text[we] != '\t' && text[we] != '\r') ++we;
            text.replace(w, we - w, "bracketed");
            found = true;
            break;
        }
        b = e + 1;
    }
    if (!found) {
        // Without this, a case whose last line has no line ending would have the new setting glued
        // onto that line.
        if (!text.empty() && text.back() != '\n') text += nl;
        text += "+solver bracketed" + nl;
    }
    out = std::move(text);
    return true;
}

// Reports firings kept out of the fit, set against predictions from the fitted shared values.
// `first` is the index in the bootstrap arrays where the held-out pairs begin: with 3 fitted pairs
// placed before them, held-out pair 0 reads entry 3.
std::string holdout_report_text(const std::vector<pair_view>& held, const bootstrap_result* boot, std::size_t first) {
    std::string out;
    out += latin1("\n::: PREVISÃO DE ENSAIOS FORA DO AJUSTE :::\n\n");
    out += latin1("Cada ensaio abaixo não entrou no ajuste: os valores compartilhados (a, n, Et) são os ajustados, e os\n"
                  "valores de cada caso (Cd), que o ajuste não conhece para ele, são os do próprio caso.\n\n");
    out += label("Grandeza") + "  " + right("medido", 15) + right("previsto", 15) + right("dif. (%)", 10);
    if (boot != nullptr) out += right("IC 95% inf.", 15) + right("IC 95% sup.", 15);
    out += "\n";
    for (std::size_t h = 0; h < held.size(); ++h) {
        const pair_view& v = held[h];
        out += v.p->case_path + " com " + v.p->firing_path + "\n";
        const bool sim = v.after != nullptr && v.after->ok;
        const curve_figures& m = v.ca.meas;
        // Intervals are used only if the bootstrap covers this held-out pair; otherwise the rows
        // pass null and show dashes.
        const bool has_ci = boot != nullptr && first + h < boot->I.size();
        auto row = [&](const char* what, double meas, double pred, const interval* ci, double scale) {
            std::string l = "  " + latin1(what);
            if (l.size() < label_width) l.append(label_width - l.size(), ' ');
            // The difference is taken on the unscaled values, since a common unit factor cancels
            // in a ratio. A prediction missing because the run failed gives a dash in both
            // columns.
            out += l + "= " + value_text(meas * scale) + value_text(sim ? pred * scale : no_value) + diff_text(meas, sim ? pred : no_value);
            // The interval columns follow the heading, which depends on `boot` alone, so a pair
            // without intervals still fills them with two dashes.
            if (boot != nullptr)
                out += ci != nullptr ? e_form(ci->lo * scale, 15, 4) + e_form(ci->hi * scale, 15, 4)
                                     : std::string(14, ' ') + "-" + std::string(14, ' ') + "-";
            out += "\n";
        };
        row("Impulso total (N.s)", m.ok && m.has_F ? m.I : no_value, sim ? v.after->fig.I : no_value,
            has_ci ? &boot->I[first + h] : nullptr, 1);
        row("Pressão máxima, absoluta (bar)", m.ok && m.has_p ? m.p_peak : no_value, sim ? v.after->fig.p_peak : no_value,
            has_ci ? &boot->p_peak[first + h] : nullptr, 1e-5);
        row("Tempo de queima (s)", m.ok ? m.burn_time : no_value, sim ? v.after->fig.burn_time : no_value,
            has_ci ? &boot->burn_time[first + h] : nullptr, 1);
        std::string l = latin1("  Diferença RMS do empuxo (% do pico medido)");
        if (l.size() < label_width) l.append(label_width - l.size(), ' ');
        // The blank field skips the measured column and puts the RMS under the predicted one, as
        // it describes the simulation and has no measured counterpart.
        out += l + "= " + right("", 15) + value_text(v.ca.rms_F) + "\n";
        l = latin1("  Diferença RMS da pressão (% do pico medido)");
        if (l.size() < label_width) l.append(label_width - l.size(), ' ');
        out += l + "= " + right("", 15) + value_text(v.ca.rms_p) + "\n";
    }
    return out;
}
