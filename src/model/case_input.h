// The case of a run: every value of the case file in read order, the exit
// diameter of expansion mode 2 and the rows of the burn-rate table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Length of every text value (title, case path, expansion text).
inline constexpr std::size_t text_length = 128;

// Most data rows taken from the burn-rate table.
inline constexpr std::size_t max_table_rows = 10000;

// How each step's end pressure is solved: the relaxed two-point iteration
// alone, or that iteration with a bracketed solution of the steps where it
// does not find a root (the default: a step whose relaxed result is a root
// keeps its bits, so a case the relaxed iteration solves gives the same
// rows with either).
enum class solver_kind { relaxed, bracketed };

// What becomes of the condensed share Xc of the burned propellant: taken out
// of the gas produced (inert, the default), or carried through the nozzle
// with the gas as one equilibrium mixture (flowing).
enum class condensed_mode { inert, flowing };

// A propellant's gas properties tabulated over chamber pressure, from the
// file a case names with +propellant. No rows: the fits of `prop` are used.
struct propellant_table {
    std::string file;                        // the path as written in the case
    std::string nome;                        // the file's "nome = ..." line
    std::vector<double> p, k, Rg, T0, Xc;    // Pa, -, J/(kg K), K, -
    // log10 of each p, taken once when a run starts (index_propellant_table,
    // physics/propellant.h); empty until then.
    std::vector<double> L;
};

struct case_input {
    std::string arquivo_caso;      // case-file path from empuxo.in, 128 chars, blank-padded
    std::string titulo;            // line 1, 128 chars, blank-padded
    double Dt = 0, De = 0, Di = 0, L = 0;   // m
    int32_t grao = 0;
    int32_t freq = 0;
    double v_ativ = 0;             // m/s
    double D1 = 0, D2 = 0, Lc = 0; // m
    double rho = 0;                // kg/m^3
    double a = 0, n = 0;           // r = a p^n, p in Pa, r in m/s
    double Patm = 0;               // Pa
    double dt = 0;                 // s
    int32_t max_passos = 0;
    int32_t max_iter = 0;
    double tol = 0, relax = 0, ho = 0, Cd = 0, Et = 0;
    int32_t tab_pq = 0;
    int32_t prop = 0;
    int32_t expansion = 0;
    std::string expansion_texto;   // second value of line 26, 128 chars, blank-padded
    double Ds = 0;                 // m, set only in expansion mode 2

    // Burn-rate table rows in file order (empty unless tab_pq = 1).
    std::vector<double> p_lim, n_tab, a_tab;

    // Optional settings, written after the 26 values as lines "+name value".
    solver_kind solver = solver_kind::bracketed;  // +solver relaxed | bracketed
    bool solver_given = false;                    // the case wrote +solver (or the command line chose)
    int32_t segments = 1;                         // +segments N [gap]
    double segment_gap = 0;                       // m
    condensed_mode condensed = condensed_mode::inert;   // +condensed inert | flowing
    propellant_table propellant;                  // +propellant FILE
    bool strict = false;                          // +strict
    double casing_rating_bar = 0;                 // +casing_rating PRESSURE_BAR [SAFETY_FACTOR]; 0: none
    double casing_safety_factor = 1.5;

    // Physics beyond the one-zone model, each off unless its setting is given.
    // +grain_temperature T_I T_REF SIGMA_P: r = a exp(sigma_p (T_I - T_REF)) p^n.
    bool grain_temperature = false;
    double T_grain = 0, T_ref = 0;   // degrees C
    double sigma_p = 0;              // 1/K
    // +divergence HALF_ANGLE: the momentum thrust times (1 + cos alpha)/2.
    bool divergence = false;
    double half_angle = 0;           // degrees, of a conical divergent
    // +throat_erosion RATE [P_REF]: the throat's wall recedes at RATE (times
    // p/P_REF when P_REF > 0).
    bool throat_erosion = false;
    double erosion_rate = 0;         // m/s, radial
    double erosion_p_ref = 0;        // Pa; 0: not scaled by the pressure
    // +stations N: axial stations per segment (per grain without +segments).
    int32_t stations = 1;
    // +ignition T_IGN V_SPREAD [M_IGN]: nothing burns before t_ign, then the
    // flame spreads from the head end at v_spread; m_ign kg of igniter gas
    // enter evenly over [0, t_ign].
    bool ignition = false;
    double t_ign = 0;                // s
    double v_spread = 0;             // m/s
    double m_ign = 0;                // kg
    // +erosive ALPHA [BETA]: Lenoir-Robillard erosive burning at each station.
    bool erosive = false;
    double erosive_alpha = 0;        // SI: r in m/s from G in kg/(m^2 s) and D in m
    double erosive_beta = 53;
};

// The grain types that take axial stations (and with them +ignition and
// +erosive): those whose port runs along the axis, the tubes whose surface
// is a closed form of the burned distance (2, 3, 6, 7, 11) and the cones
// (8, 9, 10), cut from the small end of the cone (the head end) to its large
// end (the nozzle end). The end burner (1) and the solid cylinder (5) have
// no port; the activation-front grain (4) burns its own cells.
inline bool takes_stations(int32_t grao) {
    return grao == 2 || grao == 3 || grao == 6 || grao == 7 || grao == 11 || (grao >= 8 && grao <= 10);
}

// Whether the case uses the axial-station model: more than one station, or
// an effect that needs stations (ignition, erosive burning).
inline bool uses_stations(const case_input& c) {
    return takes_stations(c.grao) && (c.stations > 1 || c.ignition || c.erosive);
}

// The condensed-products mode of a case. A case that did not choose its
// solver takes the bracketed one in either mode (a flowing mixture makes
// chambers where the relaxed iteration fails: the blowdown of a chamber
// holding the whole burned mass).
inline void set_condensed(case_input& c, condensed_mode mode) {
    c.condensed = mode;
    if (!c.solver_given) c.solver = solver_kind::bracketed;
}

// The grain types whose end faces burn (3, 5, 6, 7, 9): only they may be cut
// into a stack of segments, each burning on its own ends.
inline bool takes_segments(int32_t grao) { return grao == 3 || grao == 5 || grao == 6 || grao == 7 || grao == 9; }

// The grain types with a truncated-cone port (8, 9, 10).
inline bool is_cone(int32_t grao) { return grao >= 8 && grao <= 10; }

// `titulo` without its leading and trailing blanks (code 32 only): the stem
// of every output file name.
inline std::string stem_of(const std::string& titulo) {
    const std::size_t b = titulo.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const std::size_t e = titulo.find_last_not_of(' ');
    return titulo.substr(b, e - b + 1);
}
