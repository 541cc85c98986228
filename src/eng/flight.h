// The motor around the grain for flight simulators that take more than the
// thrust: the empty motor's mass and centre of gravity, the grain's place in
// it, and from the grain's burn-back the motor's mass and centre of gravity
// at each point of the curve. Writes the XML engine format `.rse` and the
// files of RocketPy's SolidMotor (a time-thrust CSV and a JSON of its
// arguments).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eng/eng.h"
#include "grain/unburned.h"

// What the user says of the motor (options or motor.txt), in their units.
struct motor_values {
    std::optional<double> diameter_mm, length_mm, total_mass_kg, dry_mass_kg, dry_cg_mm, grain_offset_mm;
};

// The option names that motor.txt takes as keys, one "key value" a line
// ("key = value" too; '#' starts a comment; blank lines are skipped).
struct motor_file {
    bool ok = true;
    std::string error;
    motor_values v;
};
motor_file read_motor_file(std::string_view text, const std::string& file_name);

// The motor as it flies. Lengths in mm from the motor's forward end, masses
// in kg.
struct flight_motor {
    double diameter_mm = 0, length_mm = 0;
    double dry_mass_kg = 0, prop_mass_kg = 0;
    double dry_cg_mm = 0;          // the empty motor's centre of gravity
    double grain_offset_mm = 0;    // the grain's forward face
    grain_shape shape;             // m
};

// A point of the flight curve: time s, thrust N, the motor's mass g and its
// centre of gravity mm from the forward end.
struct flight_point {
    double t = 0, F = 0, m_g = 0, cg_mm = 0;
};

// The points of `curve` with a first point (0, 0) at the loaded mass. The
// propellant left at each point is the grain's unburned solid at the point's
// burned distance, scaled so that the whole grain is `prop_mass_kg`; a grain
// with no closed solid (`by_impulse_share` set true) loses its propellant in
// proportion to the impulse delivered, its centre fixed at the grain's middle.
std::vector<flight_point> flight_points(const flight_motor& motor, const std::vector<thrust_point>& curve,
                                        bool& by_impulse_share);

// The engine element's values besides the points.
struct rse_header {
    std::string mfg, code, type, delays;   // delays already comma-separated
    double dia_mm = 0, len_mm = 0, init_g = 0, prop_g = 0;
    double burn_time = 0, avg_thrust = 0, peak_thrust = 0, total_impulse = 0;
    double throat_mm = 0, exit_mm = 0, mass_frac = 0;   // mass_frac in %
};

// "3-5-7" -> "3,5,7" (a plugged motor's "P" stays).
std::string rse_delays(const std::string& eng_delays);

// The whole .rse text: the XML declaration, engine-database, engine-list, one
// engine with the attributes of `h` and auto-calc-mass="0",
// auto-calc-cg="0", the comments, and the data points.
std::string rse_text(const std::vector<std::string>& comments, const rse_header& h,
                     const std::vector<flight_point>& points);

// RocketPy's SolidMotor arguments, SI units, positions along the motor's
// axis from the nozzle outlet toward the combustion chamber.
struct rocketpy_motor {
    double dry_mass = 0;
    double dry_inertia[3] = {0, 0, 0};   // I_11, I_22, I_33 about the dry centre of mass, kg m^2
    double nozzle_radius = 0, throat_radius = 0;
    int grain_number = 1;
    double grain_density = 0, grain_outer_radius = 0, grain_initial_inner_radius = 0, grain_initial_height = 0;
    double grain_separation = 0;
    double grains_center_of_mass_position = 0, center_of_dry_mass_position = 0, nozzle_position = 0;
    double burn_time = 0;
};

// The empty motor as a thin tube of the motor's radius and length:
// I_33 = m r^2, I_11 = I_22 = m (r^2 / 2 + L^2 / 12).
void thin_tube_inertia(double mass, double radius, double length, double out[3]);

// The values for a motor whose grain is `motor.shape` (types 2, 3, 6, 7).
rocketpy_motor rocketpy_values(const flight_motor& motor, double throat_radius, double nozzle_radius, double burn_time);

// The JSON object, one name a line; numbers in their shortest exact form.
std::string rocketpy_json(const rocketpy_motor& r);

// "time,thrust" lines from (0, 0), no header.
std::string rocketpy_csv(const std::vector<thrust_point>& curve);
