// STUB: replaced by the real relations.
#include "physics/nozzle.h"
double mach_from_pressure_ratio(double, double, double) { return 0; }
double nozzle_mass_flow(double, double, double, double, double, double, double) { return 0; }
double exit_velocity(double, double, double, double) { return 0; }
double exit_mach(double, double, double) { return 1; }
bool exit_plane(const nozzle&, double, double, double, double, exit_state&) { return true; }
