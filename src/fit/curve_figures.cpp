#include "fit/curve_figures.h"

#include <algorithm>
#include <cmath>

#include "model/constants.h"

namespace {

// Where the segment from (ta, a) to (tb, b) reaches `level`.
double crossing(double ta, double a, double tb, double b, double level) {
    if (b == a) return ta;
    return ta + (level - a) / (b - a) * (tb - ta);
}

}  // namespace

bool ignition_and_end(const std::vector<double>& t, const std::vector<double>& s, double threshold, double& t0,
                      double& t_end, std::size_t& i_first) {
    const std::size_t n = std::min(t.size(), s.size());
    std::size_t rise = n;
    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (s[i] > threshold && s[i + 1] > threshold && s[i + 2] > threshold && (i == 0 || s[i - 1] <= threshold)) {
            rise = i;
            break;
        }
    }
    if (rise == n) return false;
    t0 = rise == 0 ? t[0] : crossing(t[rise - 1], s[rise - 1], t[rise], s[rise], threshold);
    i_first = rise;
    // The last fall through the threshold after the rise, mirrored: the last
    // sample above it that follows two more samples above it, so that a noise
    // spike in the tail is not the end of the burn.
    std::size_t last_above = rise + 2;
    for (std::size_t i = rise + 2; i < n; ++i)
        if (s[i] > threshold && s[i - 1] > threshold && s[i - 2] > threshold) last_above = i;
    if (last_above + 1 < n)
        t_end = crossing(t[last_above], s[last_above], t[last_above + 1], s[last_above + 1], threshold);
    else
        t_end = t[last_above];
    return true;
}

double value_at(const std::vector<double>& t, const std::vector<double>& s, double x, double before, double after) {
    if (t.empty() || x < t.front()) return before;
    if (x > t.back()) return after;
    const auto it = std::upper_bound(t.begin(), t.end(), x);
    if (it == t.end()) return s.back();
    const std::size_t j = static_cast<std::size_t>(it - t.begin());
    if (j == 0) return s[0];
    const double w = (x - t[j - 1]) / (t[j] - t[j - 1]);
    return s[j - 1] + w * (s[j] - s[j - 1]);
}

double integral_between(const std::vector<double>& t, const std::vector<double>& s, double a, double b) {
    if (t.empty() || !(b > a)) return 0;
    double sum = 0;
    double x0 = a, y0 = value_at(t, s, a, s.front(), s.back());
    std::size_t j = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), a) - t.begin());
    for (; j < t.size() && t[j] < b; ++j) {
        sum += 0.5 * (y0 + s[j]) * (t[j] - x0);
        x0 = t[j];
        y0 = s[j];
    }
    const double yb = value_at(t, s, b, s.front(), s.back());
    sum += 0.5 * (y0 + yb) * (b - x0);
    return sum;
}

double integral_from(const std::vector<double>& t, const std::vector<double>& s, double a) {
    if (t.empty()) return 0;
    return integral_between(t, s, a, t.back());
}

curve_figures figures_of(const trace& tr, double At, double m_prop, double Patm, bool pressure_reference) {
    curve_figures f;
    f.has_F = !tr.F.empty();
    f.has_p = !tr.p.empty();
    f.has_mass = m_prop > 0;
    const bool by_thrust = f.has_F && !(pressure_reference && f.has_p);
    std::vector<double> ref = by_thrust ? tr.F : tr.p;
    if (!by_thrust)
        for (double& v : ref) v -= Patm;
    double peak = 0;
    for (double v : ref) peak = std::max(peak, v);
    if (!(peak > 0)) {
        f.error = "no sample above the ignition threshold";
        return f;
    }
    f.threshold = ignition_fraction * peak;
    if (!ignition_and_end(tr.t, ref, f.threshold, f.t0, f.t_end, f.i_first)) {
        f.error = "no sample above the ignition threshold";
        return f;
    }
    f.burn_time = f.t_end - f.t0;
    for (double t : tr.t)
        if (t >= f.t0 && t <= f.t_end) ++f.burn_samples;
    if (f.has_F) {
        f.I = integral_from(tr.t, tr.F, f.t0);
        f.F_avg = f.I / f.burn_time;
        f.F_peak = *std::max_element(tr.F.begin(), tr.F.end());
    }
    if (f.has_p) {
        f.p_int = integral_from(tr.t, tr.p, f.t0);
        f.p_avg = integral_between(tr.t, tr.p, f.t0, f.t_end) / f.burn_time;
        f.p_peak = *std::max_element(tr.p.begin(), tr.p.end());
        if (f.has_mass) f.c_star = At * f.p_int / m_prop;
    }
    if (f.has_F && f.has_p) f.Cf = f.I / (At * f.p_int);
    if (f.has_F && f.has_mass) f.Isp = f.I / (m_prop * g0);
    f.ok = true;
    return f;
}
