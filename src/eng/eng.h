// queima-eng: a simulated motor's thrust curve in the RASP `.eng` format that
// flight simulators read. Reads the results table of a run and the summary
// report beside it; writes a header line, comment lines and `time thrust`
// points ending at zero thrust.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One point of a thrust curve: time in s, thrust in N; the burned distance
// of the grain at that row (m, the table's "x (mm)"), which carries the mass
// and the centre of gravity through thinning.
struct thrust_point {
    double t = 0;
    double F = 0;
    double x = 0;
};

// A number of the results table or of the report: the case-file number forms,
// plus "NaN", "Infinity", "-Infinity" and the E-less three-digit exponent
// (1.0000+100, 4.9407-324). `token` holds no blanks.
bool parse_table_real(std::string_view token, double& v);

// The thrust curve taken from a results table.
struct table_curve {
    bool ok = true;
    std::string error;
    std::vector<thrust_point> points;   // rows with a finite thrust, in order
    std::size_t rows = 0;               // data rows read
    std::size_t non_finite = 0;         // rows left out: thrust not a finite number
    std::size_t repeated = 0;           // rows left out: time equal to the previous kept one
    std::size_t negative = 0;           // rows whose negative thrust is written as 0
};

// Reads the text of a results table: the "#" header line and rows of 19
// fixed-width fields. Any row that does not parse, a time that is not finite
// and positive or that goes back, or a table without one usable row is an
// error naming `file_name` and the line.
table_curve read_results_table(std::string_view text, const std::string& file_name);

// What the summary report tells about the motor.
struct report_values {
    bool ok = true;
    std::string error;
    std::string stem;           // the case title from the title line ("" when absent)
    bool has_De = false, has_L = false, has_grao = false, has_mass = false, has_class = false;
    double De = 0, L = 0;       // outer diameter and length of the grain, m
    // The other echo lines the flight formats need (m, kg/m^3); `has_*` as above.
    bool has_Dt = false, has_Di = false, has_D1 = false, has_D2 = false, has_rho = false, has_expansion = false;
    double Dt = 0, Di = 0, D1 = 0, D2 = 0, rho = 0;
    int expansion = 0;          // 0 to the throat, 1 optimum, 2 to the diameter Ds
    double Ds = 0;              // exit diameter of mode 2, m
    int grao = 0;               // grain type
    double m_prop = 0;          // embarked propellant mass, kg (mass block)
    std::string designation;    // class line after "CLASSE: ", trimmed
};

// Reads the text of a summary report. Only a text without the input heading
// is refused here; values are looked up by their labels and may be absent.
report_values read_summary_report(std::string_view text, const std::string& file_name);

// What the design report <stem>_projeto.txt tells about a grain cut into
// segments: their number and the gap between two of them (its lines
// "Número de segmentos" and "Espaço entre segmentos (m)"). `has` is false
// for a report without them (a grain of one piece).
struct design_segments {
    bool has = false;
    int N = 1;
    double gap = 0;   // m
};
design_segments read_design_segments(std::string_view design_text);

// A figure of the design report by the start of its line (the label in
// UTF-8, matched in the report's single-byte form too): the number after "= ".
// False when the line is absent or its value is not a finite number.
bool read_design_figure(std::string_view design_text, std::string_view utf8_label, double& v);

// Motor name from a class designation: the class text without blanks followed
// by the average thrust rounded to whole newtons ("H - 287.12" gives "H287",
// "1/2 A - 1.23" gives "1/2A1", "2000.00" gives "2000"). False when the
// thrust is not a finite number.
bool motor_name_from_designation(std::string_view designation, std::string& name);

// The curve as written: the points, then a zero-thrust point one time step
// after the last one when its thrust is not already 0 (the step being the
// difference of the last two times, or the first time for a single point).
std::vector<thrust_point> closed_curve(const std::vector<thrust_point>& points);

// Total impulse in N.s by the trapezoidal rule, starting from (0, 0), which
// flight simulators put before the first point.
double curve_impulse(const std::vector<thrust_point>& curve);

// At most `max_points` points of `curve` (max_points >= 3), chosen by
// Ramer-Douglas-Peucker: starting from the first point, the peak and the last
// point, the point farthest from the polyline kept so far is added until the
// count is reached or every left-out point lies on it. Distances are measured
// with time scaled by the last time and thrust by the peak thrust.
std::vector<thrust_point> thin_curve(const std::vector<thrust_point>& curve, std::size_t max_points);

// The seven fields of the header line.
struct eng_header {
    std::string name;
    double diameter_mm = 0;
    double length_mm = 0;
    std::string delays;
    double prop_mass_kg = 0;
    double total_mass_kg = 0;
    std::string manufacturer;
};

// A number as written in the file: plain decimal with '.', 6 significant digits.
std::string eng_number(double v);

// A time as eng_number writes it, with more digits where 6 would not make it
// greater than `prev_written`, the value the previous time text reads back
// as (updated).
std::string increasing_time_text(double t, double& prev_written);

// The shortest decimal text that reads back as exactly `v` ("-0" as "0").
std::string exact_number(double v);

// The whole file: each comment prefixed by "; ", the header line, one
// "time thrust" line per point. Times are written with more digits where 6 do
// not keep them strictly increasing.
std::string eng_text(const std::vector<std::string>& comments, const eng_header& h,
                     const std::vector<thrust_point>& curve);

