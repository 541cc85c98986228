// Erosive burning after Lenoir and Robillard: the burn rate of a surface
// swept by the port flow,
//
//     r = r0 + alpha G^0.8 D^-0.2 exp(-beta rho_p r / G),
//
// r0 = a p^n the rate without flow, G the mass flux along the port
// (kg/(m^2 s)), D the port's hydraulic diameter (m), rho_p the propellant's
// density. The equation is implicit in r.
#pragma once

struct erosive_rate {
    double r = 0;     // m/s
    bool ok = true;   // false: the iteration did not settle (r is r0 then)
    int steps = 0;    // evaluations of f
};

// The root of f(r) = r - r0 - E exp(-beta rho_p r / G), E = alpha G^0.8
// D^-0.2. f rises with r (f' = 1 + E beta rho_p / G exp(...) > 0), f(r0) <= 0
// and f(r0 + E) >= 0: one root in [r0, r0 + E], found by Newton's steps from
// r0 + E exp(-beta rho_p r0 / G), kept inside the bracket (a halving where a
// step leaves it), to a step below 1e-14 of the rate; at most 100 steps.
// Where G <= 0 or E = 0 the rate is r0. `Dm02` is D^-0.2.
// `guess`, when it lies inside the bracket, is the first Newton point in
// place of the substitution (the station's root at the last trial pressure).
// `anchor` (four numbers, or null) carries the two powers from one solve to
// the next: {G_a, G_a^0.8, y_a, e^-y_a}, each pair raised by pow. A G within
// 1e-3 of G_a takes G_a^0.8 (1 + u)^0.8 by its binomial series (u = G/G_a - 1,
// to u^6: the rest below 1e-20 of it), an exponent k r within 1e-3 of y_a
// takes e^-y_a times the series of the difference; otherwise pow, and the
// anchor moves there. Each value is one series from a pow, never a chain of
// them across solves.
erosive_rate lenoir_robillard(double r0, double G, double Dm02, double alpha, double beta, double rho_p,
                              double guess = 0, double* anchor = nullptr);

// The same root for a first point close to it (a prediction from the last
// solve), with the root's sensitivities to r0 and G. Newton's steps as
// above, but a step whose end is the root within rounding by Newton's own
// error, |f''| s^2 / (2 f') below 1e-17 of the rate for a step s, ends the
// search without a further evaluation: a prediction within 1e-8 of the root
// takes one evaluation of f. `anchor` (not null) as above, but with G^0.8
// and e^-kr carried by their series (to the eighth power) from the anchor's
// pow within 1e-2 of it.
struct erosive_root {
    double r = 0;
    bool ok = true;
    int steps = 0;
    double dr_dr0 = 1;   // 1/f' at the last point
    double dr_dG = 0;    // E e^-kr (0.8 + k r) / (G f') at the last point
};
erosive_root lenoir_robillard_near(double r0, double G, double Dm02, double alpha, double beta, double rho_p,
                                   double guess, double* anchor);
