// Labels are written here in UTF-8 and turned into the ISO-8859-1 bytes of
// the fit report; values in its E 15.4 form.
#include "fit/profile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "report/console.h"
#include "report/number_text.h"

namespace {

// Shared by label() and the value rows of the report, so the '=' signs and the columns after them
// line up.
constexpr std::size_t label_width = 56;
// Stands for a figure that does not exist: end_text prints it as "-" and profile_data_text writes
// it as the text NaN, which gnuplot treats as undefined and does not draw.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// Pads after the conversion because size() counts bytes: in ISO-8859-1 a letter is one byte, in
// UTF-8 an accented one takes two. "Parâmetro" is 10 bytes in UTF-8 but 9 here, and so gets 47
// blanks to reach 56.
std::string label(const char* utf8) {
    std::string s = latin1(utf8);
    if (s.size() < label_width) s.append(label_width - s.size(), ' ');
    return s;
}

// E 15.4 without its leading blanks, for a value inside a sentence.
std::string short_e(double v) {
    const std::string s = e_form(v, 15, 4);
    // A text of blanks alone gives npos; the min turns that into the text's length, where substr
    // returns an empty string instead of throwing.
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// A text already w or longer comes back whole, so a long one widens its column rather than losing
// characters.
std::string right(const std::string& s, std::size_t w) { return s.size() >= w ? s : std::string(w - s.size(), ' ') + s; }

// The bounds of value i at the fitted values (a's at the fitted n).
void bounds_of(const fit_setup& f, const std::vector<double>& v, std::size_t i, double& lo, double& hi) {
    value_bounds(f, v, i, lo, hi);
}

// Tells whether sigma i can be used, as a divisor too (profile_data_text divides by it), hence the
// tests for finite and above zero. The size test comes before the indexing, so i needs only to be
// a valid index of r.value.
bool has_sigma(const fit_result& r, std::size_t i) {
    return r.u.ok && r.u.identifiable && r.u.sigma.size() == r.value.size() && std::isfinite(r.u.sigma[i]) && r.u.sigma[i] > 0;
}

// The pairs with value i held at x (in their cases), and the setup of the
// other values, started from the best ones: one start, no Jacobian.
void held_at(const std::vector<fit_pair>& pairs, const fit_setup& f, const std::vector<double>& best, std::size_t i, double x,
             std::vector<fit_pair>& fixed, fit_setup& g) {
    // A setup whose one parameter is value i, so that case_with writes x alone into the cases.
    // With values Cd, a, n and i = 1, `one` holds a, and g ends up with Cd and n.
    fit_setup one = f;
    one.params = {f.params[i]};
    fixed = pairs;
    for (std::size_t k = 0; k < pairs.size(); ++k) fixed[k].c = case_with(pairs[k], k, one, {x});
    // A copy, because the boxes, case_n and a row's n0 are changed below for this grid point,
    // while the other threads go on reading f.
    g = f;
    g.params.clear();
    for (std::size_t j = 0; j < f.params.size(); ++j) {
        if (j == i) continue;
        g.params.push_back(f.params[j]);
        g.params.back().start = best[j];
    }
    // The threads of profile() already share out the grid points, so the fit inside one point
    // stays on a single thread.
    g.starts = 1;
    g.jobs = 1;
    g.jacobian = false;
    // n held: a's bounds (the burn rate at the firings' pressure) follow it.
    if (f.params[i].kind == param_kind::n) {
        // Set before the loop, so that a_bounds is handed a setup that already has the held n.
        g.case_n = x;
        for (fit_param& q : g.params)
            if (q.kind == param_kind::a) a_bounds(g, {}, q.lo, q.hi);
    }
    // A table row's n held: its a is searched at that n.
    if (f.params[i].kind == param_kind::table_n && f.params[i].row < g.ranges.size()) g.ranges[f.params[i].row].n0 = x;
}

// Where the profile of `vp` crosses `level` on each side of its lowest point.
void crossings(value_profile& vp, double level, double lo_bound, double hi_bound) {
    // Needs at least one grid point, which profile_grid gives by pushing the fitted value itself,
    // and vp.lowest already found.
    const std::size_t n = vp.x.size();
    const std::size_t m = vp.lowest;
    // Linear interpolation between the last point under the level and the first above it. With
    // objective 10 at x = 1.0, 14 at x = 1.2 and level 11, w = 0.25 and the crossing is 1.05. An
    // infinite objective outside gives w = 0, the inside point; the test b > a keeps the division
    // away from zero.
    auto cross = [&](std::size_t inside, std::size_t outside) {
        const double a = vp.objective[inside], b = vp.objective[outside];
        const double w = b > a ? (level - a) / (b - a) : 0.0;
        return vp.x[inside] + w * (vp.x[outside] - vp.x[inside]);
    };
    // The grid's end and "open" hold unless the loop finds a crossing.
    vp.ci.lo = vp.x[0];
    vp.lo_open = true;
    // Walks outward from the lowest point and stops at the first crossing, so a second dip further
    // out does not widen the interval. j is unsigned: the loop ends at 0 before j - 1 could wrap.
    for (std::size_t j = m; j > 0; --j)
        if (vp.objective[j - 1] > level) {
            vp.ci.lo = cross(j, j - 1);
            vp.lo_open = false;
            break;
        }
    vp.ci.hi = vp.x[n - 1];
    vp.hi_open = true;
    for (std::size_t j = m; j + 1 < n; ++j)
        if (vp.objective[j + 1] > level) {
            vp.ci.hi = cross(j, j + 1);
            vp.hi_open = false;
            break;
        }
    // A grid that ends at the value's bound: the interval reaches the bound.
    if (vp.lo_open && vp.x[0] <= lo_bound) {
        // The comparison with the bound works without a tolerance because profile_grid puts the
        // bound itself in the end point when it clips there. Clearing the open flag keeps the two
        // marks exclusive.
        vp.lo_open = false;
        vp.lo_at_bound = true;
    }
    if (vp.hi_open && vp.x[n - 1] >= hi_bound) {
        vp.hi_open = false;
        vp.hi_at_bound = true;
    }
}

// An interval end in the report: E 15.4, with '<' or '>' for a side the
// grid did not close and '*' for one at the value's bound.
std::string end_text(double v, bool open, bool at_bound, char open_mark) {
    if (std::isnan(v)) return std::string(14, ' ') + "-";
    if (open) return std::string(1, open_mark) + e_form(v, 14, 4);
    if (at_bound) return e_form(v, 14, 4) + "*";
    return e_form(v, 15, 4);
}

}  // namespace

// Picks a half-width w, clips 2w on each side to the bounds, then spaces the same number of steps
// over each side. With v = 10, sigma = 0.5 and a bootstrap interval of 9.2 to 11.5, w is max(1,
// 1.5, 0.8) = 1.5 and the unclipped grid runs from 7 to 13.
std::vector<double> profile_grid(const fit_setup& f, const fit_result& r, const bootstrap_result* boot, std::size_t i,
                                 int points) {
    const double v = r.value[i];
    double w = 0;
    if (has_sigma(r, i)) w = 2 * r.u.sigma[i];
    if (boot != nullptr && boot->ok && i < boot->value.size()) {
        const interval& b = boot->value[i];
        // An interval lying wholly on one side of v makes one of the differences negative; the max
        // with the earlier w, which is zero or more, drops it.
        if (std::isfinite(b.lo) && std::isfinite(b.hi)) w = std::max({w, b.hi - v, v - b.lo});
    }
    // Written as !(w > 0) so that a NaN is caught as well as zero.
    if (!(w > 0)) w = 0.05 * std::fabs(v);
    double lo = 0, hi = 0;
    bounds_of(f, r.value, i, lo, hi);
    // Reached when v is 0 and neither sigma nor the bootstrap gave a width: 5 % of the span
    // between the bounds is used.
    if (!(w > 0)) w = 0.05 * (hi - lo);
    // The sides are clipped separately, so their steps can differ: with v = 1, w = 0.2 and a lower
    // bound of 0.7, left is 0.3 and right_side stays 0.4, giving steps of 0.03 and 0.04 for 21
    // points. The max with 0 covers a v at or past its bound.
    const double left = std::max(0.0, std::min(2 * w, v - lo)), right_side = std::max(0.0, std::min(2 * w, hi - v));
    const int half = std::max(1, (points - 1) / 2);
    // A value on its bound has no side beyond it: that half of the grid is left out.
    std::vector<double> x;
    if (left > 0) {
        // j counts down so that x comes out increasing, as crossings() needs.
        for (int j = half; j > 0; --j) x.push_back(v - left * static_cast<double>(j) / static_cast<double>(half));
        // The end exactly on the bound where it was clipped there.
        if (left == v - lo) x.front() = lo;
    }
    // Pushed as it is, without arithmetic, so the fitted value is on the grid to the last bit.
    x.push_back(v);
    if (right_side > 0) {
        for (int j = 1; j <= half; ++j) x.push_back(v + right_side * static_cast<double>(j) / static_cast<double>(half));
        // Same reason as on the left: v + (hi - v) may round to a neighbour of hi, and the bound
        // would then not be recognised in crossings().
        if (right_side == hi - v) x.back() = hi;
    }
    return x;
}

// Lays out the grids, refits at their points on several threads, then reduces the results on the
// calling thread. When there are no values, or not more residuals than values, it returns with ok
// still false, which the report and the output line test.
profile_result profile(const std::vector<fit_pair>& pairs, const fit_setup& f, const fit_result& r,
                       const bootstrap_result* boot, int points) {
    profile_result out;
    const std::size_t k = r.value.size();
    if (k == 0) return out;
    out.points = points;
    out.J_fit = r.objective_end;
    // Without a usable uncertainty result the residuals are counted by evaluating them once at the
    // fitted values.
    out.m = r.u.ok ? r.u.m : residuals(pairs, f, r.value, window_at(pairs, f, r.value)).size();
    if (out.m <= k) return out;
    // m > k holds here, so the unsigned difference is at least 1. J_fit = 50 with m = 103 and k =
    // 3 gives s2 = 0.5 and a threshold of 1.92.
    out.s2 = out.J_fit / static_cast<double>(out.m - k);
    out.threshold = chi2_1_95 * out.s2;

    struct task {
        std::size_t value, point;
    };
    // One flat list over the values and their points, so a thread that is done with one value's
    // points moves on to another's.
    std::vector<task> tasks;
    out.values.resize(k);
    for (std::size_t i = 0; i < k; ++i) {
        value_profile& vp = out.values[i];
        vp.param = i;
        vp.x = profile_grid(f, r, boot, i, points);
        // Sized before the threads start: they write to distinct elements of vectors that no
        // longer grow, which is why no lock is needed.
        vp.objective.assign(vp.x.size(), 0);
        vp.evaluations.assign(vp.x.size(), 0);
        for (std::size_t j = 0; j < vp.x.size(); ++j) tasks.push_back({i, j});
    }
    std::atomic<std::size_t> next{0};
    auto work = [&]() {
        for (;;) {
            // fetch_add hands out an index once; a thread that draws one past the end is finished.
            const std::size_t t = next.fetch_add(1);
            if (t >= tasks.size()) return;
            value_profile& vp = out.values[tasks[t].value];
            std::vector<fit_pair> fixed;
            fit_setup g;
            held_at(pairs, f, r.value, tasks[t].value, vp.x[tasks[t].point], fixed, g);
            // With a single fitted value nothing is left to refit once it is held, so the
            // objective is evaluated directly.
            if (g.params.empty()) {
                vp.objective[tasks[t].point] = objective(fixed, g, {});
                vp.evaluations[tasks[t].point] = 1;
            } else {
                const fit_result q = run_fit(fixed, g, nullptr);
                vp.objective[tasks[t].point] = q.objective_end;
                vp.evaluations[tasks[t].point] = q.evaluations;
            }
        }
    };
    const unsigned jobs = std::min<unsigned>(job_count(f.jobs), static_cast<unsigned>(tasks.size()));
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread runs work() too.
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    // The results may be read only after the joins; the loop below depends on that.
    for (std::thread& t : threads) t.join();

    // In grid order: the same figures for any number of threads.
    out.J_lowest = out.J_fit;
    for (value_profile& vp : out.values) {
        for (std::size_t j = 0; j < vp.x.size(); ++j) {
            out.evaluations += vp.evaluations[j];
            if (vp.objective[j] < vp.objective[vp.lowest]) vp.lowest = j;
        }
        // The rise is measured from the lower of the fit and this profile's own lowest point, as
        // the refits can end a little above J_fit or find a better minimum.
        const double ref = std::min(out.J_fit, vp.objective[vp.lowest]);
        out.J_lowest = std::min(out.J_lowest, ref);
        double lo = 0, hi = 0;
        bounds_of(f, r.value, vp.param, lo, hi);
        crossings(vp, ref + out.threshold, lo, hi);
    }
    // The margin keeps small differences from raising the warning: with a threshold of 1.92 the
    // profile must lie more than 0.192 below the fit.
    out.below_fit = out.J_lowest < out.J_fit - 0.1 * out.threshold;
    out.ok = true;
    return out;
}

// The data file, the script, the image and the report's list take their names from here, so they
// agree. "a_tab[1]" becomes "a_tab_1_" and then, with trailing '_' removed, "a_tab_1".
std::string profile_file_name(const fit_param& q) {
    std::string s = q.name;
    for (char& c : s)
        if (c == '[' || c == ']') c = '_';
    while (!s.empty() && s.back() == '_') s.pop_back();
    return s;
}

// r and pr must come from the same fit as f: one index i is used for f.params, r.value and
// pr.values.
std::string profile_report_text(const fit_setup& f, const fit_result& r, const bootstrap_result* boot,
                                const profile_result& pr, const std::string& stem, bool charts) {
    std::string out;
    out += latin1("\n::: PERFIL DO OBJETIVO: OS TRÊS INTERVALOS :::\n\n");
    if (!pr.ok) {
        out += latin1("Sem perfil: resíduos de menos que parâmetros.\n");
        return out;
    }
    out += label("Parâmetro") + "  " + right("ajustado", 15) + right("-2 sigma", 15) + right("+2 sigma", 15)
           + right("bootstrap inf.", 15) + right("bootstrap sup.", 15) + right("perfil inf.", 15) + right("perfil sup.", 15)
           + "\n";
    const bool has_boot = boot != nullptr && boot->ok;
    const std::vector<bound_hit> hits = bound_hits(f, r.value);
    for (std::size_t i = 0; i < pr.values.size(); ++i) {
        const value_profile& vp = pr.values[i];
        std::string l = f.params[i].name;
        if (l.size() < label_width) l.append(label_width - l.size(), ' ');
        bool hit = false;
        for (const bound_hit& h : hits) hit = hit || h.param == i;
        // A value at its bound shows "-" for the sigma interval even if a sigma exists, and its
        // row ends in "(no limite)".
        const bool sig = has_sigma(r, i) && !hit;
        out += l + "= " + e_form(r.value[i], 15, 4) + end_text(sig ? r.value[i] - 2 * r.u.sigma[i] : no_value, false, false, '<')
               + end_text(sig ? r.value[i] + 2 * r.u.sigma[i] : no_value, false, false, '>')
               + end_text(has_boot ? boot->value[i].lo : no_value, false, false, '<')
               + end_text(has_boot ? boot->value[i].hi : no_value, false, false, '>')
               + end_text(vp.ci.lo, vp.lo_open, vp.lo_at_bound, '<') + end_text(vp.ci.hi, vp.hi_open, vp.hi_at_bound, '>')
               + (hit ? latin1("  (no limite)") : std::string()) + "\n";
    }
    out += latin1("+-2 sigma: do jacobiano, com resíduos independentes: um limite inferior da incerteza.\n");
    if (has_boot)
        out += latin1("Bootstrap: IC 95% do bootstrap em blocos dos resíduos (acima): a incerteza honesta, com a correlação\n"
                      "dos resíduos.\n");
    // The 2w, the 3,841 and the 95 % are typed into this text, while the code takes them from
    // profile_grid and chi2_1_95: change both together.
    out += latin1("Perfil: cada valor fixo em ") + std::to_string(pr.points)
           + latin1(" pontos de v - 2w a v + 2w (w o maior de 2 sigma e da meia-largura do\n"
                    "bootstrap), dentro dos limites, e os outros reajustados (uma partida, dos valores ajustados). O IC 95%\n"
                    "vai até onde o objetivo sobe 3,841 s2 acima do mínimo do perfil (qui-quadrado de 1 grau de liberdade\n"
                    "a 95 %), com s2 = J/(m - k) a variância dos resíduos. Como sigma, supõe resíduos independentes; mas\n"
                    "segue a forma real do objetivo (assimetria, limites, degraus em dt).\n");
    out += latin1("<, >: o perfil não cruza o limiar dentro da grade: o intervalo vai além. *: chega ao limite do valor.\n");
    out += label("Objetivo no ajuste J") + "= " + e_form(pr.J_fit, 15, 4) + "\n";
    out += label("Resíduos usados (m)") + "= " + std::to_string(pr.m) + "\n";
    out += label("Limiar: 3,841 s2") + "= " + e_form(pr.threshold, 15, 4) + "\n";
    out += label("Avaliações do perfil") + "= " + std::to_string(pr.evaluations) + "\n";
    if (pr.below_fit)
        out += latin1("ATENÇÃO: um ponto do perfil tem objetivo menor que o do ajuste (") + short_e(pr.J_lowest) + " < "
               + short_e(pr.J_fit)
               + latin1("): o ajuste não chegou ao mínimo;\n  cada perfil mede a subida a partir do seu próprio "
                        "mínimo. Mais partidas (--starts) ou um dt menor.\n");
    if (charts) {
        out += latin1("Gráficos do perfil (a subida do objetivo em s2, a parábola do jacobiano, o limiar e o IC do bootstrap):\n");
        for (const fit_param& q : f.params)
            out += "  output/" + stem + "_perfil_" + profile_file_name(q) + ".png\n";
    }
    return out;
}

// Column order matters: profile_charts plots columns 3 and 4 against 1.
std::string profile_data_text(const fit_setup& f, const fit_result& r, const profile_result& pr, std::size_t i) {
    const value_profile& vp = pr.values[i];
    const double ref = std::min(pr.J_fit, vp.objective[vp.lowest]);
    std::string out = "# " + f.params[i].name + " objetivo aumento/s2 parabola_jacobiano\n";
    auto put = [&](double x) {
        out += ' ';
        if (std::isnan(x)) out += "NaN";
        else put_free(out, x);
    };
    for (std::size_t j = 0; j < vp.x.size(); ++j) {
        put_free(out, vp.x[j]);
        put(vp.objective[j]);
        // In units of s2 the threshold is the plain number chi2_1_95, so the chart can draw it as
        // a constant line.
        put(pr.s2 > 0 ? (vp.objective[j] - ref) / pr.s2 : no_value);
        if (has_sigma(r, i)) {
            // At two sigma from the fitted value the parabola is 4; it meets the 3.841 line at
            // 1.96 sigma.
            const double z = (vp.x[j] - r.value[i]) / r.u.sigma[i];
            put(z * z);
        } else {
            put(no_value);
        }
        out += '\n';
    }
    return out;
}

std::vector<chart_script> profile_charts(const fit_setup& f, const fit_result& r, const bootstrap_result* boot,
                                         const profile_result& pr, const std::string& stem) {
    std::vector<chart_script> out;
    // Quoted for use inside gnuplot strings; c.path is a file name and takes the stem unquoted.
    const std::string q = gnuplot_quoted(stem);
    for (std::size_t i = 0; i < pr.values.size(); ++i) {
        const value_profile& vp = pr.values[i];
        const std::string name = profile_file_name(f.params[i]);
        const std::string data = "'./output/" + q + "_perfil_" + gnuplot_quoted(name) + ".txt'";
        // The rise shown up to 25 times the threshold: a point whose run
        // failed (or far from the valley) would flatten the rest.
        const double ref = std::min(pr.J_fit, vp.objective[vp.lowest]);
        // Starts at twice the threshold, so the threshold line stays in the lower half of a flat
        // profile's chart.
        double top = 2 * chi2_1_95;
        for (double J : vp.objective)
            if (pr.s2 > 0 && std::isfinite(J)) top = std::max(top, (J - ref) / pr.s2);
        // The top therefore lies between 1.05 * 7.68 = 8.07 and 1.05 * 96.04 = 100.8.
        top = std::min(top, 25 * chi2_1_95) * 1.05;
        chart_script c;
        c.path = "./output/" + stem + "_perfil_" + name + ".gnu";
        // noenhanced keeps gnuplot from reading the '_' in names as a subscript.
        c.text += " set term png nocrop noenhanced size 1280, 720\n";
        c.text += " set out './output/" + q + "_perfil_" + gnuplot_quoted(name) + ".png'\n";
        c.text += " set grid\n";
        c.text += " set xlabel '" + gnuplot_quoted(f.params[i].name) + "'\n";
        c.text += " set format x '%.5g'\n";
        c.text += latin1(" set ylabel 'Subida do objetivo / s2 (os outros valores reajustados)'\n");
        c.text += " set title '" + q + ": perfil do objetivo em " + gnuplot_quoted(f.params[i].name) + "'\n";
        c.text += " set key top center\n";
        c.text += " set yrange [0:" + free_form(top) + "]\n";
        c.text += " set time\n";
        if (boot != nullptr && boot->ok && i < boot->value.size()) {
            // Vertical lines at the ends of the bootstrap interval: x in the data's units, y from
            // 0 to 1 as a fraction of the graph, so they span its height whatever the yrange.
            for (int e = 0; e < 2; ++e) {
                const double x = e == 0 ? boot->value[i].lo : boot->value[i].hi;
                c.text += " set arrow " + std::to_string(e + 1) + " from " + free_form(x) + ", graph 0 to " + free_form(x)
                          + ", graph 1 nohead linecolor rgb '#2080c0' dashtype 3 linewidth 2\n";
            }
        }
        c.text += "plot " + data + latin1(" using 1:3 title 'perfil' with linespoints linetype -1 linewidth 2 pointtype 7, \\\n");
        if (has_sigma(r, i))
            c.text += "     " + data + latin1(" using 1:4 title 'parábola do jacobiano (sigma)' with lines linetype 1 dashtype 2 linewidth 2, \\\n");
        c.text += "     " + free_form(chi2_1_95) + latin1(" title 'limiar do IC 95% do perfil' with lines linecolor rgb 'red' linewidth 1");
        // The arrows have no entry in the key; plotting NaN draws nothing but adds one with the
        // same line style.
        if (boot != nullptr && boot->ok)
            c.text += latin1(", \\\n     NaN title 'IC 95% do bootstrap' with lines linecolor rgb '#2080c0' dashtype 3 linewidth 2");
        c.text += "\n";
        out.push_back(std::move(c));
    }
    return out;
}

write_result write_profile_charts(const fit_setup& f, const fit_result& r, const bootstrap_result* boot,
                                  const profile_result& pr, const std::string& stem, std::vector<std::string>& not_drawn) {
    // The data files come first because the scripts read them when drawn; a failed write ends the
    // function before any chart is attempted.
    for (std::size_t i = 0; i < pr.values.size(); ++i) {
        const write_result d = write_file("./output/" + stem + "_perfil_" + profile_file_name(f.params[i]) + ".txt",
                                          profile_data_text(f, r, pr, i));
        if (!d.ok) return d;
    }
    return write_and_draw_charts(profile_charts(f, r, boot, pr, stem), not_drawn);
}

std::string profile_line_text(const profile_result& pr, std::size_t i) {
    // An empty text lets a caller append the result without a test of its own.
    if (!pr.ok || i >= pr.values.size()) return "";
    const value_profile& vp = pr.values[i];
    return "; profile 95 % " + std::string(vp.lo_open ? "<" : "") + free_form(vp.ci.lo) + (vp.lo_at_bound ? " (at its bound)" : "")
           + " to " + (vp.hi_open ? ">" : "") + free_form(vp.ci.hi) + (vp.hi_at_bound ? " (at its bound)" : "");
}
