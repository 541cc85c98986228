// STUB: replaced by the real fits.
#include "physics/propellant.h"
#include "driver/case_input.h"
#include <cmath>
double prop_k(int32_t, double) { return 1.2; }
double prop_Rg(int32_t, double) { return 200; }
double prop_T0(int32_t, double) { return 1600; }
double prop_Xc(int32_t, double) { return 0.4; }
gas_state gas_at(int32_t prop, double p, double Et) { gas_state g{prop_k(prop,p), prop_Rg(prop,p), prop_T0(prop,p), prop_Xc(prop,p), 0}; g.Tc = g.T0*Et; return g; }
double burn_rate(double a, double n, double p) { return a * std::pow(p, n); }
void burn_rate_constants(const case_input&, double, double&, double&) {}
