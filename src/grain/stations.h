// Axial stations of a grain whose port runs along its axis: the grain cut
// into slices from the head end, each burning at its own rate from the time
// the flame reaches it, until its own burn-out test holds. The state is the
// arrays of grain_state.h.
#pragma once

#include "grain/geometry.h"
#include "model/case_input.h"
#include "model/grain_state.h"

// Sets up c.stations stations per segment after init_geometry, when the case
// uses_stations; otherwise leaves the arrays empty. Every station starts at
// x = 0, lit unless the case has +ignition.
void init_stations(grain_geometry& g, const case_input& c);

// Whether station s is reached by the flame by the time t (s): at once
// without +ignition; from t_ign on, when v_spread (t - t_ign) has come to its
// head-end face.
bool station_lit_by(const case_input& c, const grain_geometry& g, int32_t s, double t);

// One step: the stations reached by the flame by `tempo` light, each lit
// station that has not burned out recedes by st_r[s] dt, and its surface,
// volume and port follow; Ab, Vc and x (the mean burned distance) of the
// grain are the sums (with the gaps' volume) and the mean.
void advance_stations(grain_geometry& g, const case_input& c, double dt, double tempo);

// After a written row: each lit station whose own burn-out test holds is
// burned out. The grain is burned out when every station is, with the
// console line of the last station's test.
burnout_test stations_burned_out(grain_geometry& g);

// Whether every station is lit.
bool all_stations_lit(const grain_geometry& g);
